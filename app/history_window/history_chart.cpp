#include "app/history_window/history_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/control.h>
#include <wx/settings.h>

#include "app/window_shared/window_text.h"
#include "app/history_window/series_palette.h"
#include "platform/gui/accessibility.h"

namespace app {
namespace {


wxColour Blend(const wxColour& a, const wxColour& b, double share) {
    const auto mix = [&](int x, int y) { return static_cast<unsigned char>(std::lround(x + (y - x) * share)); };
    return wxColour(mix(a.Red(), b.Red()), mix(a.Green(), b.Green()), mix(a.Blue(), b.Blue()));
}

// Room kept inside the plot around the values' extremes: a dot's radius and its pen.
constexpr int kInset = 4;

// Where everything goes: the plot's rectangle and its two scales.
struct Geometry {
    wxRect plot;
    TimeScale time;
    ValueAxis values;
    bool onlyFailures = false;
    bool compact = false;  // no title line
    std::vector<Tick> timeTicks;
    wxRect title;                // empty: none
    wxString titleShown;         // the title, shortened to its line
    std::vector<wxRect> legend;  // each line's swatch and name, as far as its rows hold them
    wxRect more;                 // "…" for the lines whose names did not fit; empty when all fit
    wxRect failureKey;           // what the failures' mark means; empty when none is drawn
    wxRect leftOutNote;          // the numbers selected but not charted; empty when none
    wxString leftOutShown;
    double Y(long long value) const { return values.Y(value, plot.GetTop() + kInset, plot.GetBottom() - kInset); }
};

constexpr int kSwatch = 16;  // the legend's piece of each line, in pixels

// What stands above the plot, one box after another and never over each
// other: the title on a line of its own (shortened to it), then in rows the
// lines' swatches and names, what the failures' mark means, and the numbers
// selected but not charted. The names of lines that do not fit in `rows`
// rows are left to the chart's accessible description and said with "…";
// the failures' key and the numbers not charted take a row more when they
// must. Gives the y below the last row.
int LayOutKeys(wxDC& dc, const wxSize& size, const std::vector<NamedSeries>& lines, const wxString& title, bool anyFailure,
               const std::vector<std::string>& leftOut, int y, int lineHeight, int rows, bool compact, Geometry& g) {
    const int left = 8, right = std::max(left + 1, size.x - 16);
    const auto fit = [&](const wxString& text, int width) {
        return wxControl::Ellipsize(XmlAllowed(text), dc, wxELLIPSIZE_END, std::max(1, width));
    };
    // What the failures' mark means goes at the right of the title's line when both fit there whole.
    const wxString failureKey = _("▲ lookup failed");
    const int keyWidth = dc.GetTextExtent(failureKey).x;
    if (!compact && !title.empty()) {
        const int titleWidth = dc.GetTextExtent(XmlAllowed(title)).x;
        if (anyFailure && left + titleWidth + 24 + keyWidth <= right) {
            g.failureKey = wxRect(right - keyWidth, y, keyWidth, lineHeight);
            anyFailure = false;  // placed
        }
        g.titleShown = fit(title, right - left);
        g.title = wxRect(left, y, std::min(dc.GetTextExtent(g.titleShown).x, right - left), lineHeight);
        y = g.title.GetBottom() + 1 + 6;
    }
    const int rowStep = lineHeight + 2;
    int x = left, row = 0, used = 0;  // used: the rows with something in them
    const auto place = [&](int width, bool mayWrap) -> std::optional<wxRect> {
        if (x > left && x + width > right) {
            if (!mayWrap) return std::nullopt;
            ++row;
            x = left;
        }
        const wxRect box(x, y + row * rowStep, std::min(width, right - x), lineHeight);
        x += box.width + 12;
        used = row + 1;
        return box;
    };
    if (lines.size() > 1) {
        const int more = dc.GetTextExtent(wxString::FromUTF8("\u2026")).x;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int width = kSwatch + 4 + dc.GetTextExtent(XmlAllowed(wxString::FromUTF8(lines[i].name))).x;
            // The last row keeps room for "…" while names remain after this one.
            const bool lastRow = row == rows - 1, after = i + 1 < lines.size();
            if (x > left && x + width > right - (lastRow && after ? more + 12 : 0) && lastRow) {
                g.more = wxRect(x, y + row * rowStep, more, lineHeight);
                x += more + 12;
                break;
            }
            if (const std::optional<wxRect> box = place(width, true)) g.legend.push_back(*box);
        }
    }
    // A small chart keeps its room for the plot: the marks say themselves, the description names who is left out.
    if (compact) return used > 0 ? y + used * rowStep : y + lineHeight / 2;
    if (anyFailure) g.failureKey = place(keyWidth, true).value_or(wxRect());
    if (!leftOut.empty()) {
        wxString names;
        for (std::size_t i = 0; i < leftOut.size(); ++i) names += (i ? ", " : "") + wxString::FromUTF8(leftOut[i]);
        const wxString note = wxString::Format(_("Not charted: %s"), names);
        // The rest of its row when a fair part of the text fits there, else a row of its own.
        const int whole = dc.GetTextExtent(XmlAllowed(note)).x;
        if (x > left && right - x < std::min(whole, (right - left) / 2)) {
            ++row;
            x = left;
        }
        g.leftOutShown = fit(note, right - x);
        g.leftOutNote = place(dc.GetTextExtent(g.leftOutShown).x, false).value_or(wxRect());
    }
    return used > 0 ? y + used * rowStep + 4 : y;
}

Geometry Measure(wxDC& dc, const wxSize& size, const std::vector<NamedSeries>& lines, const wxString& title = {},
                 const std::vector<std::string>& leftOut = {}) {
    Geometry g;
    long long from = std::numeric_limits<long long>::max(), to = std::numeric_limits<long long>::min();
    long long low = std::numeric_limits<long long>::max(), high = std::numeric_limits<long long>::min();
    bool anyPoint = false, anyFailure = false;
    for (const NamedSeries& line : lines) {
        for (const ChartPoint& p : line.series.points) {
            from = std::min(from, p.atMs);
            to = std::max(to, p.atMs);
            low = std::min(low, p.value);
            high = std::max(high, p.value);
            anyPoint = true;
        }
        for (long long at : line.series.failuresAtMs) {
            from = std::min(from, at);
            to = std::max(to, at);
            anyFailure = true;
        }
    }
    if (from > to) from = to = 0;
    if (from == to) {  // one moment: an hour either side
        from -= 3'600'000;
        to += 3'600'000;
    }
    g.onlyFailures = !anyPoint && anyFailure;

    // A label's height as the font draws it, which may exceed what the font says of itself.
    const int lineHeight = std::max({1, dc.GetCharHeight(), dc.GetTextExtent("-0123456789").y});
    // A chart a few lines high (a small screen's) has no line for its title:
    // the plot needs it more, and the list and the value chosen above say as much.
    g.compact = size.y < 7 * lineHeight;
    const int bottom = lineHeight + 12, right = 16;
    // Up to three rows of names, as long as the title and the keys leave the
    // plot three fifths of the chart; a small chart's plot needs its room more than a second.
    const int rowStep = lineHeight + 2;
    const int keyRows = (size.y * 2 / 5 - (lineHeight + 10)) / rowStep - (anyFailure ? 1 : 0) - (leftOut.empty() ? 0 : 1);
    const int top = LayOutKeys(dc, size, lines, title, anyFailure, leftOut, g.compact ? 2 : 4, lineHeight,
                               g.compact ? 1 : std::clamp(keyRows, 1, 3), g.compact, g) +
                    (g.compact ? 2 : 4);
    const int height = std::max(1, size.y - top - bottom);
    int labelWidth = 0;
    if (!g.onlyFailures) {
        // Ticks a label's height and a quarter apart at the least: a label never runs into the next.
        const double apart = lineHeight + std::max(3, lineHeight / 4);
        const int most = 1 + static_cast<int>(std::max(0, height - 1 - 2 * kInset) / apart);  // 1: one label, midway
        g.values = anyPoint ? ValueAxisOf(low, high, most) : ValueAxisOf(0, 0, most);
        for (const Tick& t : g.values.ticks)
            labelWidth = std::max(labelWidth, dc.GetTextExtent(wxString::FromUTF8(t.label)).x);
    }
    const int left = labelWidth + 10;
    g.plot = wxRect(left, top, std::max(1, size.x - left - right), height);
    const double width = std::max(1, g.plot.GetWidth() - 1 - 2 * kInset);
    g.time = TimeScale{from, to, static_cast<double>(g.plot.GetLeft() + kInset), width};
    g.timeTicks = TimeTicks(from, to, width, dc.GetTextExtent("00-00 00:00").x + 24.0);
    return g;
}

// Every text of the chart goes through here: what is drawn into an SVG file
// must be characters XML allows (a stored number may hold any).
void DrawShown(wxDC& dc, const wxString& text, int x, int y) { dc.DrawText(XmlAllowed(text), x, y); }

const ChartPoint* Nearest(const std::vector<ChartPoint>& points, long long atMs) {
    auto it = std::lower_bound(points.begin(), points.end(), atMs,
                               [](const ChartPoint& p, long long t) { return p.atMs < t; });
    if (it == points.end()) return points.empty() ? nullptr : &points.back();
    if (it != points.begin() && atMs - std::prev(it)->atMs < it->atMs - atMs) --it;
    return &*it;
}

}  // namespace

wxString NothingSelected() { return _("Select a number in the list to see its history"); }

ChartColours ChartColours::FromTheme() {
    ChartColours c;
    // The list's colours, which the skin decides: the chart reads as the list above it does.
    c.background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    c.text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const bool dark = c.background.GetLuminance() < 0.5;
    // Far enough from the background, whichever it is, to read at a glance.
    if (std::abs(c.background.GetLuminance() - c.text.GetLuminance()) < 0.4) c.text = dark ? *wxWHITE : *wxBLACK;
    c.grid = Blend(c.background, c.text, 0.18);
    for (const Rgb& colour : SeriesPalette({c.background.Red(), c.background.Green(), c.background.Blue()}))
        c.lines.emplace_back(colour.red, colour.green, colour.blue);
    c.line = c.lines.front();
    c.failure = dark ? wxColour(0xFF, 0x7A, 0x6E) : wxColour(0xC0, 0x1C, 0x10);
    return c;
}

wxColour ChartColours::LineColour(std::size_t index) const {
    return index == 0 || lines.empty() ? line : lines[index % lines.size()];
}

namespace {

// The grid with the value and time labels, and the caption of a chart of failures only.
void DrawAxes(wxDC& dc, const wxSize& size, const Geometry& g, const ChartColours& colours, ChartDrawn& drawn) {
    dc.SetPen(wxPen(colours.grid, 1));
    for (const Tick& t : g.values.ticks) {
        const int y = static_cast<int>(std::lround(g.Y(t.at)));
        dc.DrawLine(g.plot.GetLeft(), y, g.plot.GetRight() + 1, y);
        const wxString label = wxString::FromUTF8(t.label);
        const wxSize extent = dc.GetTextExtent(label);
        const wxRect place(g.plot.GetLeft() - 6 - extent.x, y - extent.y / 2, extent.x, extent.y);
        DrawShown(dc, label, place.GetX(), place.GetY());
        drawn.valueLabels.push_back(place);
    }
    for (const Tick& t : g.timeTicks) {
        const int x = static_cast<int>(std::lround(g.time.X(t.at)));
        dc.DrawLine(x, g.plot.GetTop(), x, g.plot.GetBottom() + 4);
        const wxString label = wxString::FromUTF8(t.label);
        const wxSize extent = dc.GetTextExtent(label);
        const wxRect place(std::clamp(x - extent.x / 2, 0, std::max(0, size.x - extent.x)), g.plot.GetBottom() + 6,
                           extent.x, extent.y);
        DrawShown(dc, label, place.GetX(), place.GetY());
        drawn.timeLabels.push_back(place);
    }
    if (g.onlyFailures) {
        // No value to draw an axis of: the plot says why it is empty.
        dc.DrawLine(g.plot.GetLeft(), g.plot.GetBottom(), g.plot.GetRight() + 1, g.plot.GetBottom());
        const wxString only = _("Only failed lookups");
        const wxSize extent = dc.GetTextExtent(only);
        DrawShown(dc, only, g.plot.GetLeft() + (g.plot.GetWidth() - extent.x) / 2,
                  g.plot.GetTop() + (g.plot.GetHeight() - extent.y) / 2);
    }
}

// A line, a few points a pixel column however many lookups there are.
void DrawLine(wxDC& dc, const Geometry& g, const ChartSeries& series, const wxColour& colour, ChartDrawn& drawn) {
    const std::vector<ChartPoint> kept = ThinToColumns(series.points, g.time);
    drawn.linePoints += kept.size();
    std::vector<wxPoint> line;
    line.reserve(kept.size());
    for (const ChartPoint& p : kept)
        line.emplace_back(static_cast<int>(std::lround(g.time.X(p.atMs))), static_cast<int>(std::lround(g.Y(p.value))));
    dc.SetPen(wxPen(colour, 2));
    dc.SetBrush(wxBrush(colour));
    if (line.size() > 1) dc.DrawLines(static_cast<int>(line.size()), line.data());
    // Few enough lookups to tell apart: each one a dot.
    if (series.points.size() <= static_cast<std::size_t>(g.plot.GetWidth() / 8))
        for (const wxPoint& p : line) dc.DrawCircle(p, 3);
}

// Failed lookups: a mark at the bottom of the plot at each one's time, one a pixel column.
void DrawFailures(wxDC& dc, const Geometry& g, const ChartSeries& series, const ChartColours& colours) {
    if (series.failuresAtMs.empty()) return;
    dc.SetPen(wxPen(colours.failure, 1));
    dc.SetBrush(wxBrush(colours.failure));
    const int y = g.plot.GetBottom();
    std::optional<int> lastX;
    for (long long at : series.failuresAtMs) {
        const int x = static_cast<int>(std::lround(g.time.X(at)));
        if (x == lastX) continue;
        lastX = x;
        const wxPoint mark[] = {{x, y - 7}, {x - 4, y}, {x + 4, y}};
        dc.DrawPolygon(3, mark);
    }
}

// The title, each line's swatch and name ("…" for the names that did not
// fit), the failures' key and the numbers not charted, where LayOutKeys put them.
void DrawKeys(wxDC& dc, const Geometry& g, const std::vector<NamedSeries>& lines, const ChartColours& colours,
              ChartDrawn& drawn) {
    if (!g.title.IsEmpty()) DrawShown(dc, g.titleShown, g.title.x, g.title.y);
    drawn.title = g.title;
    for (std::size_t i = 0; i < g.legend.size(); ++i) {
        const wxRect& item = g.legend[i];
        const wxColour colour = colours.LineColour(i);
        dc.SetPen(wxPen(colour, 3));
        const int y = item.y + item.height / 2;
        dc.DrawLine(item.x, y, item.x + kSwatch, y);
        DrawShown(dc, wxString::FromUTF8(lines[i].name), item.x + kSwatch + 4, item.y);
        drawn.legendItems.push_back(item);
    }
    if (!g.more.IsEmpty()) DrawShown(dc, wxString::FromUTF8("\u2026"), g.more.x, g.more.y);
    drawn.more = g.more;
    if (!g.failureKey.IsEmpty()) {
        dc.SetTextForeground(colours.failure);
        DrawShown(dc, _("▲ lookup failed"), g.failureKey.x, g.failureKey.y);
        dc.SetTextForeground(colours.text);
    }
    drawn.failureKey = g.failureKey;
    if (!g.leftOutNote.IsEmpty()) DrawShown(dc, g.leftOutShown, g.leftOutNote.x, g.leftOutNote.y);
    drawn.leftOutNote = g.leftOutNote;
}

// The point read out: a line down to it, a ring around it, and what it says.
void DrawReadout(wxDC& dc, const Geometry& g, const NamedSeries& line, const ChartColours& colours,
                 long long markedAtMs) {
    const ChartSeries& series = line.series;
    const int x = static_cast<int>(std::lround(g.time.X(markedAtMs)));
    dc.SetPen(wxPen(colours.text, 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(x, g.plot.GetTop(), x, g.plot.GetBottom());
    if (const ChartPoint* p = Nearest(series.points, markedAtMs); p && p->atMs == markedAtMs) {
        dc.SetPen(wxPen(colours.text, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(x, static_cast<int>(std::lround(g.Y(p->value))), 5);
    }
    const wxString readout = ReadoutOf(line, markedAtMs);
    const int width = dc.GetTextExtent(readout).x;
    DrawShown(dc, readout, std::clamp(x + 8, g.plot.GetLeft(), std::max(g.plot.GetLeft(), g.plot.GetRight() - width)),
              g.plot.GetTop() + 2);
}

}  // namespace

ChartDrawn DrawChart(wxDC& dc, const wxSize& size, const ChartSeries& series, const wxString& title,
                     const ChartColours& colours, long long markedAtMs) {
    return DrawChart(dc, size, std::vector<NamedSeries>{{std::string(), series}}, title, colours, {}, markedAtMs);
}

ChartDrawn DrawChart(wxDC& dc, const wxSize& size, const std::vector<NamedSeries>& all, const wxString& title,
                     const ChartColours& colours, const std::vector<std::string>& notCharted, long long markedAtMs,
                     std::size_t markedLine) {
    // More than the palette's colours would repeat one: the rest are named
    // as not charted. The lines are copied only then (a repaint of 50,000 points copies none).
    std::vector<NamedSeries> firstOnes;
    std::vector<std::string> leftOut;
    if (all.size() > kMostLines) {
        firstOnes.assign(all.begin(), all.begin() + static_cast<long>(kMostLines));
        for (std::size_t i = kMostLines; i < all.size(); ++i) leftOut.push_back(all[i].name);
    }
    leftOut.insert(leftOut.end(), notCharted.begin(), notCharted.end());
    const std::vector<NamedSeries>& lines = all.size() > kMostLines ? firstOnes : all;
    dc.SetBackground(wxBrush(colours.background));
    dc.Clear();
    dc.SetTextForeground(colours.text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const Geometry g = Measure(dc, size, lines, title, leftOut);
    ChartDrawn drawn;
    drawn.plot = g.plot;
    drawn.onlyFailures = g.onlyFailures;
    DrawKeys(dc, g, lines, colours, drawn);

    const bool nothing = std::all_of(lines.begin(), lines.end(), [](const NamedSeries& line) {
        return line.series.points.empty() && line.series.failuresAtMs.empty();
    });
    if (nothing) {
        // Nothing selected says so: there is nothing to draw of nothing.
        const wxString none = lines.empty() ? NothingSelected() : _("No values to draw");
        const wxSize extent = dc.GetTextExtent(none);
        DrawShown(dc, none, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
        return drawn;
    }
    DrawAxes(dc, size, g, colours, drawn);
    // Whatever the values, nothing of theirs leaves the plot.
    dc.SetClippingRegion(g.plot);
    for (std::size_t i = 0; i < lines.size(); ++i) DrawLine(dc, g, lines[i].series, colours.LineColour(i), drawn);
    for (const NamedSeries& line : lines) DrawFailures(dc, g, line.series, colours);
    if (markedAtMs >= 0 && markedLine < lines.size()) DrawReadout(dc, g, lines[markedLine], colours, markedAtMs);
    dc.DestroyClippingRegion();
    return drawn;
}

wxString XmlAllowed(const wxString& text) {
    wxString allowed;
    allowed.reserve(text.length());
    for (const wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        const bool control = v < 0x20 && v != '\t' && v != '\n' && v != '\r';
        const bool notACharacter = v == 0xFFFE || v == 0xFFFF || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF;
        allowed += control || notACharacter ? wxUniChar(0xFFFD) : c;
    }
    return allowed;
}

wxString XmlEscaped(const wxString& text) {
    wxString escaped;
    for (const wxUniChar c : XmlAllowed(text)) {
        switch (c.GetValue()) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            case '\r': escaped += "&#13;"; break;  // a parser would read a CR as it is as LF
            default: escaped += c;
        }
    }
    return escaped;
}

wxString ReadoutOf(const ChartSeries& series, long long atMs) {
    const wxString when = wxString::FromUTF8(LocalTime(atMs));
    if (const ChartPoint* p = Nearest(series.points, atMs); p && p->atMs == atMs)
        return when + wxString::FromUTF8("\u3000") + wxString::Format("%lld", p->value);
    return when + wxString::FromUTF8("\u3000") + _("lookup failed");
}

wxString ReadoutOf(const NamedSeries& line, long long atMs) {
    const wxString said = ReadoutOf(line.series, atMs);
    return line.name.empty() ? said : wxString::FromUTF8(line.name) + wxString::FromUTF8("\u3000") + said;
}

HistoryChart::HistoryChart(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 240), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(200, 100));  // a small screen's history window still has room for it
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { MarkNearest(event.GetPosition()); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        SetFocus();
        MarkNearest(event.GetPosition());
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        if (!HasFocus()) Mark(-1, m_markedLine);
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_LEFT: Step(-1); break;
            case WXK_RIGHT: Step(1); break;
            case WXK_UP: StepLine(-1); break;
            case WXK_DOWN: StepLine(1); break;
            case WXK_HOME: MarkEnd(false); break;
            case WXK_END: MarkEnd(true); break;
            default: event.Skip();
        }
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
}

namespace {

bool Has(const ChartSeries& series, long long atMs) {
    const ChartPoint* p = Nearest(series.points, atMs);
    return (p && p->atMs == atMs) ||
           std::find(series.failuresAtMs.begin(), series.failuresAtMs.end(), atMs) != series.failuresAtMs.end();
}

}  // namespace

void HistoryChart::SetSeries(ChartSeries series, const wxString& title, bool keepMark) {
    SetLines({{std::string(), std::move(series)}}, title, {}, keepMark);
}

void HistoryChart::SetLines(std::vector<NamedSeries> lines, const wxString& title, std::vector<std::string> leftOut,
                            bool keepMark) {
    if (lines.size() > kMostLines) {
        std::vector<std::string> more;
        for (std::size_t i = kMostLines; i < lines.size(); ++i) more.push_back(lines[i].name);
        leftOut.insert(leftOut.begin(), more.begin(), more.end());
        lines.resize(kMostLines);
    }
    const std::optional<std::string> markedName =
        keepMark && m_marked >= 0 && m_markedLine < m_lines.size() ? std::optional(m_lines[m_markedLine].name) : std::nullopt;
    m_lines = std::move(lines);
    m_leftOut = std::move(leftOut);
    m_title = title;
    // With nothing to chart, what the chart says instead.
    platform::NameAsChart(this, m_lines.empty() ? NothingSelected() : title);
    // The legend, for whoever cannot see it: the numbers in the lines' order.
    wxString legend;
    if (m_lines.size() > 1) {
        wxString names;
        for (std::size_t i = 0; i < m_lines.size(); ++i) names += (i ? ", " : "") + wxString::FromUTF8(m_lines[i].name);
        // Whole sentences to the catalogs: where the colon and the semicolon go is the language's.
        legend = wxString::Format(_("One line a number: %s"), names);
        if (!m_leftOut.empty())
            legend = wxString::Format(_("%s; %zu more selected, not charted"), legend, m_leftOut.size());
    }
    platform::Describe(this, legend);
    long long marked = -1;
    std::size_t line = 0;
    for (std::size_t i = 0; markedName && i < m_lines.size(); ++i)
        if (m_lines[i].name == *markedName && Has(m_lines[i].series, m_marked)) {
            marked = m_marked;
            line = i;
        }
    Mark(marked, line, true);  // what is read out is told again: its value may have come with the new series
    Refresh();
}

const ChartSeries& HistoryChart::Series() const {
    static const ChartSeries kNone;
    return m_lines.empty() ? kNone : m_lines.front().series;
}

void HistoryChart::Mark(long long atMs, std::size_t line, bool force) {
    if (atMs == m_marked && line == m_markedLine && !force) return;
    m_marked = atMs;
    m_markedLine = line;
    if (m_readoutSink)
        m_readoutSink(atMs >= 0 && line < m_lines.size() ? ReadoutOf(m_lines[line], atMs) : wxString());
    Refresh();
}

void HistoryChart::MarkNearest(const wxPoint& at) {
    wxClientDC dc(this);
    const Geometry g = Measure(dc, GetClientSize(), m_lines, m_title, m_leftOut);
    const double span = static_cast<double>(g.time.toMs - g.time.fromMs);
    const long long atMs = g.time.fromMs + static_cast<long long>((at.x - g.time.left) / g.time.width * span);
    // The nearest across first, then up and down: lines that cross are told
    // apart by where the pointer is on them.
    long long best = -1;
    std::size_t bestLine = 0;
    double distance = std::numeric_limits<double>::max();
    const auto consider = [&](std::size_t line, long long when, std::optional<long long> value) {
        const double dx = g.time.X(when) - at.x;
        const double dy = value ? g.Y(*value) - at.y : 0;
        if (const double d = dx * dx + dy * dy; d < distance) {
            distance = d;
            best = when;
            bestLine = line;
        }
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const ChartSeries& series = m_lines[i].series;
        if (const ChartPoint* p = Nearest(series.points, atMs)) consider(i, p->atMs, p->value);
        for (long long f : series.failuresAtMs) consider(i, f, std::nullopt);
    }
    if (best >= 0) Mark(best, bestLine);
}

std::vector<long long> HistoryChart::Times(std::size_t line) const {
    std::vector<long long> times;
    if (line >= m_lines.size()) return times;
    const ChartSeries& series = m_lines[line].series;
    times.reserve(series.points.size() + series.failuresAtMs.size());
    for (const ChartPoint& p : series.points) times.push_back(p.atMs);
    times.insert(times.end(), series.failuresAtMs.begin(), series.failuresAtMs.end());
    std::sort(times.begin(), times.end());
    return times;
}

void HistoryChart::Step(int by) {
    const std::vector<long long> times = Times(m_markedLine);
    if (times.empty()) return;
    const long long last = static_cast<long long>(times.size()) - 1;
    // From the lookup read out; with none, from the first (right) or the last (left).
    long long index = by < 0 ? last : 0;
    if (m_marked >= 0)
        index = std::clamp<long long>(std::lower_bound(times.begin(), times.end(), m_marked) - times.begin() + by, 0, last);
    Mark(times[static_cast<std::size_t>(index)], m_markedLine);
}

void HistoryChart::StepLine(int by) {
    if (m_lines.size() < 2) return;
    const long long count = static_cast<long long>(m_lines.size());
    const std::size_t line = static_cast<std::size_t>(((static_cast<long long>(m_markedLine) + by) % count + count) % count);
    const std::vector<long long> times = Times(line);
    if (times.empty()) return;
    if (m_marked < 0) return Mark(times.back(), line);
    // Its lookup nearest in time to the one read out: the same moment on the other number.
    auto it = std::lower_bound(times.begin(), times.end(), m_marked);
    if (it == times.end() || (it != times.begin() && m_marked - *std::prev(it) < *it - m_marked)) --it;
    Mark(*it, line);
}

void HistoryChart::MarkEnd(bool last) {
    const std::vector<long long> times = Times(m_markedLine);
    if (!times.empty()) Mark(last ? times.back() : times.front(), m_markedLine);
}

void HistoryChart::OnPaint() {
    wxAutoBufferedPaintDC paint(this);
    wxGCDC dc(paint);  // smooth lines
    dc.SetFont(GetFont());
    const ChartColours colours = ChartColours::FromTheme();
    DrawChart(dc, GetClientSize(), m_lines, m_title, colours, m_leftOut, m_marked, m_markedLine);
    if (HasFocus()) {
        dc.SetPen(wxPen(colours.text, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(GetClientSize()).Deflate(1));
    }
}

}  // namespace app
