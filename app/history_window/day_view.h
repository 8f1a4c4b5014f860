#pragma once
// The history window's daily view: for the numbers selected, the views each
// gained per service day as bars (grouped by day when there are several) and
// a table of each day (views gained, the best "today's visits", the last of
// the other values, lookups and failures), with a line saying whose days
// they are: the service's, from midnight China time.

#include <cstddef>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "app/history_window/people_export.h"
#include "app/history_window/service_days.h"
#include "history/history_store.h"

class wxDataViewListCtrl;
class wxDC;

namespace app {

struct ChartColours;

// Draws the bars of days (of numbers, in their colours) into dc over size
// pixels, as the window shows them: the screen's, a picture's or an SVG
// file's. Where it put the bars.
Bars DrawDayBars(wxDC& dc, const wxSize& size, const std::vector<DayOfNumbers>& days,
                 const std::vector<std::string>& numbers, const ChartColours& colours);

// The bars of the views gained each day; a day without them (no lookup that
// day or the day before) is a gap, a loss hangs below the axis.
class DayBarsChart : public wxWindow {
public:
    explicit DayBarsChart(wxWindow* parent);
    void SetDays(std::vector<DayOfNumbers> days, std::vector<std::string> numbers);
    const std::vector<DayOfNumbers>& Days() const { return m_days; }
    const std::vector<std::string>& Numbers() const { return m_numbers; }
    // Where the last painting put the bars, in the window's pixels.
    const Bars& Drawn() const { return m_drawn; }

private:
    void OnPaint();

    std::vector<DayOfNumbers> m_days;
    std::vector<std::string> m_numbers;
    Bars m_drawn;
};

class DayView : public wxPanel {
public:
    explicit DayView(wxWindow* parent);

    // The days the store gave for numbers (in their order: their bars' and colours' order).
    void SetDays(const std::vector<std::string>& numbers, const std::vector<history::Day>& days);

    enum Column { kDate, kNumber, kGained, kTopVisits, kLastViews, kLastSun, kLastLove, kLastRain, kLastLevel,
                  kLookups, kFailures, kColumns };
    wxDataViewListCtrl* Table() const { return m_table; }
    DayBarsChart* BarsChart() const { return m_bars; }
    // A cell's text (UTF-8 in wx), as the table shows it.
    wxString CellText(unsigned row, Column column) const;
    unsigned Rows() const;
    // The table as it shows, for the export: its columns' titles and each
    // row's cells, numbers and dates as such.
    ExportTable Exported() const;

private:
    DayBarsChart* m_bars = nullptr;
    wxDataViewListCtrl* m_table = nullptr;
    std::vector<std::vector<ExportCell>> m_cells;  // the table's rows
};

}  // namespace app
