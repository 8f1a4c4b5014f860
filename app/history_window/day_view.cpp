/*
 * Builds the daily view from the store's days for the selected numbers. DayView lays out a
 * caption, a DayBarsChart and a table. Its SetDays regroups the days with DaysOfNumbers, fills the
 * table and a matching list of export cells, then hands the grouped days to the bars chart.
 * DayBarsChart keeps its days and repaints through DrawDayBars, which draws onto any wxDC and
 * records where the bars went. CellText and Exported read back what the table holds.
 */
#include "app/history_window/day_view.h"

#include <algorithm>
#include <cmath>

#include <wx/dataview.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/window_shared/window_text.h"
#include "core/zone_values.h"
#include "app/history_window/history_chart.h"
#include "app/history_window/series_palette.h"
#include "platform/gui/accessibility.h"

namespace app {
namespace {

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// The reverse of Utf8, for cells handed to the export.
std::string Utf8Of(const wxString& text) { return std::string(text.utf8_str()); }

// No value gives an empty cell.
wxString Count(const std::optional<long long>& value) { return value ? wxString::Format("%lld", *value) : wxString(); }

// A gain with its sign: "+120", "-3", "0".
wxString Gain(const std::optional<long long>& value) {
    if (!value) return {};
    // Zero and losses have no plus sign; %lld writes the minus itself.
    return *value > 0 ? wxString::Format("+%lld", *value) : wxString::Format("%lld", *value);
}

// Nearest pixel, halves rounded away from zero.
int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

DayBarsChart::DayBarsChart(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 180), wxFULL_REPAINT_ON_RESIZE) {
    // The paint handler fills the whole window itself through a buffered DC, so no separate erase
    // runs before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(200, 100));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    platform::NameAsChart(this, _("Views gained each day"));
}

void DayBarsChart::SetDays(std::vector<DayOfNumbers> days, std::vector<std::string> numbers) {
    m_days = std::move(days);
    m_numbers = std::move(numbers);
    // What the colours say, for whoever cannot see them.
    wxString legend;
    // Only several numbers need a colour legend; with one or none the description is set empty.
    if (m_numbers.size() > 1) {
        wxString names;
        for (std::size_t i = 0; i < m_numbers.size(); ++i) names += (i ? ", " : "") + Utf8(m_numbers[i]);
        legend = wxString::Format(_("One bar a number each day: %s"), names);
    }
    platform::Describe(this, legend);
    // Only schedules a repaint; m_drawn changes when OnPaint runs.
    Refresh();
}

void DayBarsChart::OnPaint() {
    wxAutoBufferedPaintDC paint(this);
    // wxGCDC draws through the graphics context over the buffered DC, which gives smooth edges.
    wxGCDC dc(paint);
    dc.SetFont(GetFont());
    m_drawn = DrawDayBars(dc, GetClientSize(), m_days, m_numbers, ChartColours::FromTheme());
}

Bars DrawDayBars(wxDC& dc, const wxSize& size, const std::vector<DayOfNumbers>& days,
                 const std::vector<std::string>& numbers, const ChartColours& colours) {
    dc.SetBackground(wxBrush(colours.background));
    dc.Clear();
    dc.SetTextForeground(colours.text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    Bars drawn;
    // A bar exists where any number's day has a viewsGained value; a gain of zero still counts.
    const bool anyGain = std::any_of(days.begin(), days.end(), [](const DayOfNumbers& d) {
        return std::any_of(d.numbers.begin(), d.numbers.end(), [](const auto& n) { return n && n->viewsGained; });
    });
    if (!anyGain) {
        const wxString none =
            numbers.empty() ? NothingSelected() : _("No day with views gained to show");
        const wxSize extent = dc.GetTextExtent(none);
        dc.DrawText(XmlAllowed(none), (size.x - extent.x) / 2, (size.y - extent.y) / 2);
        return drawn;
    }
    // The taller of what the font reports and what digits actually draw, and at least 1.
    const int lineHeight = std::max({1, dc.GetCharHeight(), dc.GetTextExtent("-0123456789").y});
    int top = 6;
    if (numbers.size() > 1) {  // the legend: one row, a swatch and the number each
        int x = 8;
        for (std::size_t i = 0; i < numbers.size() && i < kMostLines; ++i) {
            const wxString name = XmlAllowed(Utf8(numbers[i]));
            const int width = 14 + dc.GetTextExtent(name).x;
            // The first name is always drawn even if it overruns; later ones stop at the right
            // margin, and kMostLines caps the count.
            if (x > 8 && x + width > size.x - 8) break;  // the rest in the chart's description
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colours.LineColour(i)));
            dc.DrawRectangle(x, top + lineHeight / 2 - 5, 10, 10);
            dc.DrawText(name, x + 14, top);
            x += width + 12;
        }
        top += lineHeight + 6;
    }
    // What is left below the legend after a line for the dates and a margin, at least 1 px.
    const int height = std::max(1, size.y - top - lineHeight - 10);
    // Each tick needs a line and a gap of at least 3 px: height 121 with lineHeight 16 gives a gap
    // of 4, then 120 / 20 = 6, so most is 7.
    const int most = 1 + static_cast<int>(std::max(0, height - 1) / (lineHeight + std::max(3, lineHeight / 4)));
    int labelWidth = 0;
    // A first layout serves only to measure the widest value label; the second call lays the bars
    // out at the left edge and width that label leaves.
    for (const Tick& t : LayOutBars(days, 0, top, 1, height, most).values.ticks)
        labelWidth = std::max(labelWidth, dc.GetTextExtent(wxString::FromUTF8(t.label)).x);
    const int left = labelWidth + 10, width = std::max(1, size.x - left - 16);
    drawn = LayOutBars(days, left, top, width, height, most);

    dc.SetPen(wxPen(colours.grid, 1));
    for (const Tick& t : drawn.values.ticks) {
        const int y = Round(drawn.values.Y(t.at, top, top + height));
        dc.DrawLine(left, y, left + width, y);
        const wxString label = wxString::FromUTF8(t.label);
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, left - 6 - extent.x, y - extent.y / 2);
    }
    for (const Bar& bar : drawn.bars) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colours.LineColour(bar.number)));
        // Nothing gained is a sliver on the axis, to be told from a day with no lookup.
        const int x = Round(bar.x), right = std::max(x + 1, Round(bar.x + bar.width) - 1);
        int y0 = Round(bar.top), y1 = Round(bar.bottom);
        // A bar under 2 px becomes a 2 px sliver, above the axis for a gain of zero or more and
        // below it for a loss.
        if (y1 - y0 < 2) y0 = bar.gained < 0 ? Round(drawn.axisY) : Round(drawn.axisY) - 2, y1 = y0 + 2;
        dc.DrawRectangle(x, y0, right - x, y1 - y0);
    }
    dc.SetPen(wxPen(colours.text, 1));
    dc.DrawLine(left, Round(drawn.axisY), left + width, Round(drawn.axisY));
    // A date under every day, or every few where they would run into each other.
    const int dateWidth = dc.GetTextExtent("00-00").x + 8;
    // Labels every day, or every few days: a date 48 px wide over 20 px slots gives ceil(2.4) = 3,
    // so every third day.
    const std::size_t every = static_cast<std::size_t>(std::max(1.0, std::ceil(dateWidth / std::max(1.0, drawn.slotWidth))));
    for (std::size_t i = 0; i < days.size(); i += every) {
        // A date of ten characters or more loses its first five, which fits the "00-00" width
        // measured above.
        const wxString date = wxString::FromUTF8(days[i].date.size() >= 10 ? days[i].date.substr(5) : days[i].date);
        // Centred under day i's slot.
        const int centre = Round(left + (static_cast<double>(i) + 0.5) * drawn.slotWidth);
        dc.DrawText(date, centre - dc.GetTextExtent(date).x / 2, top + height + 4);
    }
    return drawn;
}

DayView::DayView(wxWindow* parent) : wxPanel(parent) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, _("Days run from midnight China time (UTC+8).")), 0, wxALL, 4);
    m_bars = new DayBarsChart(this);
    column->Add(m_bars, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    m_table = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 120), wxDV_ROW_LINES | wxDV_SINGLE);
    m_table->SetMinSize(wxSize(120, 60));
    const auto add = [&](const wxString& title, int width, wxAlignment align) {
        m_table->AppendTextColumn(title, wxDATAVIEW_CELL_INERT, width, align, wxDATAVIEW_COL_RESIZABLE);
    };
    // Column order must match the Column enum and the cells SetDays builds for each row.
    add(_("Day"), 90, wxALIGN_LEFT);
    add(_("Number"), 90, wxALIGN_LEFT);
    add(_("Views gained"), 100, wxALIGN_RIGHT);
    add(_("Most of today's visits"), 150, wxALIGN_RIGHT);
    // The day's last of each value; of one that starts again each day, its most (above).
    for (const core::ZoneValue& value : core::kZoneValues)
        if (!value.startsEachDay) add(wxGetTranslation(wxString::FromUTF8(value.title)), 70, wxALIGN_RIGHT);
    add(_("Lookups"), 60, wxALIGN_RIGHT);
    add(_("Failures"), 60, wxALIGN_RIGHT);
    platform::NameTable(m_table, _("Each day of the numbers selected"));
    column->Add(m_table, 1, wxEXPAND | wxALL, 4);
    SetSizer(column);
}

void DayView::SetDays(const std::vector<std::string>& numbers, const std::vector<history::Day>& days) {
    std::vector<DayOfNumbers> byDay = DaysOfNumbers(days, numbers);
    // The table and m_cells are cleared together, so row i of one is row i of the other.
    m_table->DeleteAllItems();
    m_cells.clear();
    // A row for each number's day with a lookup: a day without one has no row, as it has no bar.
    for (const DayOfNumbers& d : byDay)
        for (const std::optional<history::Day>& n : d.numbers) {
            if (!n) continue;
            // An index past the stored values gives empty text.
            const auto last = [&](std::size_t index) { return index < n->last.size() ? n->last[index] : std::string(); };
            std::vector<ExportCell> cells = {ExportCell::Date(d.date), ExportCell::Text(n->number),
                                             ExportCell::NumberOr(Utf8Of(Gain(n->viewsGained))),
                                             ExportCell::NumberOr(Utf8Of(Count(n->topDayVisits)))};
            for (std::size_t i = 0; i < core::kZoneValueCount; ++i)
                if (!core::kZoneValues[i].startsEachDay) cells.push_back(ExportCell::NumberOr(last(history::kFirstValueColumn + i)));
            cells.push_back(ExportCell::NumberOr(std::to_string(n->lookups)));
            cells.push_back(ExportCell::NumberOr(std::to_string(n->failures)));
            wxVector<wxVariant> row;
            // The table shows each cell's text, while m_cells keeps the typed cells for the
            // export.
            for (const ExportCell& cell : cells) row.push_back(Utf8(cell.text));
            m_table->AppendItem(row);
            m_cells.push_back(std::move(cells));
        }
    // byDay is moved only after the loop above has read it.
    m_bars->SetDays(std::move(byDay), numbers);
}

ExportTable DayView::Exported() const {
    ExportTable table;
    // Headers are read from the table, so they match the translated titles it shows.
    for (unsigned i = 0; i < m_table->GetColumnCount(); ++i)
        table.header.push_back(Utf8Of(m_table->GetColumn(i)->GetTitle()));
    table.rows = m_cells;
    return table;
}

wxString DayView::CellText(unsigned row, Column column) const {
    // A row or column out of range gives empty text.
    if (row >= Rows() || column >= kColumns) return {};
    return m_table->GetTextValue(row, static_cast<unsigned>(column));
}

unsigned DayView::Rows() const { return static_cast<unsigned>(m_table->GetItemCount()); }

}  // namespace app
