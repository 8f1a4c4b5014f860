#pragma once
// The history window's chart: one value of one number over time, or of several
// side by side (a line each, in colours told apart by a legend), with dates on
// its axis, the lookups that failed marked below the lines, and the point
// nearest the pointer (or chosen with the arrow keys) read out with its number.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/window.h>

#include "app/history_window/chart_series.h"

namespace app {

struct ChartColours {
    wxColour background, text, grid, line, failure;
    // The lines of several numbers, one a number (series_palette.h); the
    // first is `line`. Empty: every line is `line`.
    std::vector<wxColour> lines;
    // The list's, as the skin (or the toolkit's theme) has them: dark text on
    // light, or light text on dark, with lines and marks that stand out on either.
    static ChartColours FromTheme();
    // The colour of the line at index (0 the first).
    wxColour LineColour(std::size_t index) const;
};

// What a drawing of the chart put where.
struct ChartDrawn {
    wxRect plot;  // the lines, their points and the failures' marks stay inside it
    std::vector<wxRect> valueLabels, timeLabels;
    std::size_t linePoints = 0;  // the points the lines went through, once thinned to the columns
    bool onlyFailures = false;   // no value to draw: the failures along the time axis, and a caption
    std::vector<wxRect> legendItems;  // each line's swatch and name, when there are several
    // Above the plot, each empty when not drawn: the title; "…" for the names
    // that did not fit; what the failures' mark means; the numbers not charted.
    wxRect title, more, failureKey, leftOutNote;
};

// Draws the chart of series, named title, into dc over size pixels: the
// screen's, a picture's or an SVG file's.
ChartDrawn DrawChart(wxDC& dc, const wxSize& size, const ChartSeries& series, const wxString& title,
                     const ChartColours& colours, long long markedAtMs = -1);
// The same with a line for each of lines (at most kMostLines), a legend
// naming them when there are several, and the numbers of leftOut (and of
// lines past kMostLines) named as selected but not charted; the lookup at
// markedAtMs of the line at markedLine read out.
ChartDrawn DrawChart(wxDC& dc, const wxSize& size, const std::vector<NamedSeries>& lines, const wxString& title,
                     const ChartColours& colours, const std::vector<std::string>& leftOut, long long markedAtMs = -1,
                     std::size_t markedLine = 0);

class HistoryChart : public wxWindow {
public:
    explicit HistoryChart(wxWindow* parent);

    // A new series: nothing read out; keepMark: the lookup read out stays read
    // out when the new series still has it (the same number read again).
    void SetSeries(ChartSeries series, const wxString& title, bool keepMark = false);
    // Several numbers' lines (the first kMostLines of them drawn, the rest
    // named with leftOut as not charted); keepMark: the lookup read out stays
    // read out when the line of the same name still has it.
    void SetLines(std::vector<NamedSeries> lines, const wxString& title, std::vector<std::string> leftOut = {},
                  bool keepMark = false);
    // The first line's series; empty when there is none.
    const ChartSeries& Series() const;
    const std::vector<NamedSeries>& Lines() const { return m_lines; }
    // The numbers selected but not charted.
    const std::vector<std::string>& LeftOut() const { return m_leftOut; }
    // The time of the lookup read out; -1 for none.
    long long Marked() const { return m_marked; }
    // The index of the line whose lookup is read out.
    std::size_t MarkedLine() const { return m_markedLine; }
    const wxString& Title() const { return m_title; }

    // Told the point read out (its number, time and value, or that the lookup
    // failed), empty when none is; a screen reader hears it.
    void SetReadoutSink(std::function<void(const wxString&)> sink) { m_readoutSink = std::move(sink); }

private:
    void OnPaint();
    void Mark(long long atMs, std::size_t line, bool force = false);
    void MarkNearest(const wxPoint& at);
    // Every lookup of a line in time order, values and failures alike.
    std::vector<long long> Times(std::size_t line) const;
    // Reads out the lookup `by` lookups from the one read out now, on its line.
    void Step(int by);
    // Reads out the lookup nearest in time to the one read out now on the line `by` lines on.
    void StepLine(int by);
    // Reads out the first lookup (Home) or the last (End) of the line read out.
    void MarkEnd(bool last);

    std::vector<NamedSeries> m_lines;
    std::vector<std::string> m_leftOut;
    wxString m_title;
    long long m_marked = -1;  // the time read out; -1 for none
    std::size_t m_markedLine = 0;
    std::function<void(const wxString&)> m_readoutSink;
};

// What the chart and the daily view say while no number is selected.
wxString NothingSelected();

// "2026-12-11 20:15　1234" or "2026-12-11 20:15　查询失败".
wxString ReadoutOf(const ChartSeries& series, long long atMs);
// The same after the line's name: "12345　2026-12-11 20:15　1234" (the name
// alone is left out when it is empty).
wxString ReadoutOf(const NamedSeries& line, long long atMs);

// text with each character XML 1.0 does not allow (C0 controls other than tab,
// LF and CR; U+FFFE and U+FFFF; lone surrogates) made U+FFFD. wxSVGFileDC
// escapes & < > " ' in the texts it draws but writes these as they are, and a
// file with one does not parse: DrawChart draws every text so.
wxString XmlAllowed(const wxString& text);
// XmlAllowed(text) with & < > " ' and CR as character references: for what
// wxSVGFileDC writes as it is given, its title above all.
wxString XmlEscaped(const wxString& text);

}  // namespace app
