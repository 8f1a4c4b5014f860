/*
 * Shows the history's numbers in a multi-select table whose virtual model asks CellText for each
 * cell as the view draws it. SetNumbers and SortBy both read the selection as numbers, re-sort
 * m_numbers, reset the model's row count and select the same numbers again, so the selection
 * follows the numbers rather than the row positions. The sort is stable and breaks ties by number.
 * HeightFor and RowsShown convert between rows and pixels from the font's height.
 */
#include "app/history_window/number_list.h"

#include <algorithm>

#include <wx/settings.h>

#include "app/history_window/chart_series.h"
#include "batch/shown_text.h"
#include "app/window_shared/window_text.h"
#include "platform/gui/accessibility.h"

namespace app {
namespace {

// The size is passed explicitly, so the text converts by its length rather than up to a
// terminator.
wxString Utf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// The rows' texts, asked for row by row as the view shows them.
class NumberModel : public wxDataViewVirtualListModel {
public:
    // Starts with no rows; Sort resets the count each time m_numbers changes.
    explicit NumberModel(const NumberList& list) : wxDataViewVirtualListModel(0), m_list(list) {}

    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
        value = m_list.CellText(row, static_cast<int>(column));
    }
    // Every column is inert, so any edit is refused.
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    const NumberList& m_list;
};

// Shorter first, then by text, so digit strings order as numbers: "9" before "10", although "10" <
// "9" as plain text.
bool NumberLess(const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

}  // namespace

NumberList::NumberList(wxWindow* parent)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 160), wxDV_MULTIPLE | wxDV_ROW_LINES),
      m_model(new NumberModel(*this)) {
    SetMinSize(wxSize(120, 56));  // its header and a row or two on a small screen; more as the window grows
    AssociateModel(m_model.get());
    const int flags = wxDATAVIEW_COL_RESIZABLE;
    AppendTextColumn(_("Number"), kNumber, wxDATAVIEW_CELL_INERT, 110, wxALIGN_LEFT, flags);
    AppendTextColumn(_("Last Lookup"), kLast, wxDATAVIEW_CELL_INERT, 130, wxALIGN_LEFT, flags);
    AppendTextColumn(_("Last Values"), kValues, wxDATAVIEW_CELL_INERT, 250, wxALIGN_LEFT, flags);
    AppendTextColumn(_("Lookups"), kCount, wxDATAVIEW_CELL_INERT, 60, wxALIGN_RIGHT, flags);
    AppendTextColumn(_("Watched"), kWatched, wxDATAVIEW_CELL_INERT, 50, wxALIGN_CENTER, flags);
    platform::NameTable(this, _("Numbers looked up"));
    Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, [this](wxDataViewEvent& event) {
        // A click on no column gives a negative index, which is ignored.
        if (event.GetColumn() >= 0) SortBy(event.GetColumn());
    });
}

namespace {
// A row and the header as the toolkit draws them in this font: the text's
// line and the cell's padding, the header's button around its caption.
int RowHeightOf(const wxWindow& list) { return list.GetCharHeight() + 10; }
int HeaderHeightOf(const wxWindow& list) { return list.GetCharHeight() + 16; }
}  // namespace

// With a character 14 high: header 30, five rows of 24 give 120, plus 4 for the frame and the
// scroll bar's height (say 15), so 169.
int NumberList::HeightFor(int rows) const {
    // The frame around the rows, and a horizontal scroll bar when the columns are wider than the list.
    return HeaderHeightOf(*this) + rows * RowHeightOf(*this) + 4 + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
}

int NumberList::RowsShown() const {
    const int rowHeight = RowHeightOf(*this);
    // The inverse of HeightFor, rounded down and never below zero: 169 gives (169 - 30 - 4 - 15) /
    // 24 = 5 rows.
    return std::max(0, (GetSize().y - HeaderHeightOf(*this) - 4 - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)) /
                           rowHeight);
}

void NumberList::SetNumbers(std::vector<history::NumberSummary> numbers) {
    // Read before the move, since SelectedNumbers maps the view's rows onto the current m_numbers.
    const std::vector<std::string> selected = SelectedNumbers();
    m_numbers = std::move(numbers);
    Sort();
    SelectOnly(selected);
}

wxString NumberList::CellText(std::size_t row, int column) const {
    if (row >= m_numbers.size()) return {};
    const history::NumberSummary& n = m_numbers[row];
    switch (column) {
        case kNumber: return Utf8(n.number);
        // A number with no lookups has no time to show.
        case kLast: return n.lookups > 0 ? Utf8(LocalTime(n.lastAtMs)) : wxString();
        case kValues: {
            if (n.lookups == 0) return {};
            // A failure by its reason, in the user's language; the window's message where none was kept.
            if (!n.last.ok) return Utf8(n.last.reason.empty() ? n.last.error : batch::ShownReason(n.last.reason));
            wxString shown;
            // Column 0 is skipped; the rest are joined, so values {x, "5", "7"} show as "5 / 7".
            for (std::size_t i = 1; i < n.last.values.size(); ++i) shown += (i > 1 ? " / " : "") + Utf8(n.last.values[i]);
            return shown;
        }
        case kCount: return wxString::Format("%lld", n.lookups);
        case kWatched: return n.watched ? _("Yes") : wxString();
        default: return {};
    }
}

void NumberList::SortBy(int column) {
    if (column < 0 || column >= kColumns) return;
    const std::vector<std::string> selected = SelectedNumbers();
    // Clicking the sorted column again flips the order; a new column starts ascending, except Last
    // Lookup and Lookups, which start descending.
    m_ascending = column == m_sortedBy ? !m_ascending : column != kLast && column != kCount;
    m_sortedBy = column;
    Sort();
    SelectOnly(selected);
}

void NumberList::Sort() {
    const auto less = [&](const history::NumberSummary& a, const history::NumberSummary& b) {
        switch (m_sortedBy) {
            case kLast:
                if (a.lastAtMs != b.lastAtMs) return a.lastAtMs < b.lastAtMs;
                break;
            case kValues: {  // by the views of all time, or the failure
                const auto views = [](const history::Lookup& last) -> const std::string& {
                    const std::size_t at = history::kFirstValueColumn;
                    // A failed lookup, or one without that column, sorts by its error text
                    // instead.
                    return last.ok && last.values.size() > at ? last.values[at] : last.error;
                };
                const std::string& av = views(a.last);
                const std::string& bv = views(b.last);
                if (av != bv) return NumberLess(av, bv);
                break;
            }
            case kCount:
                if (a.lookups != b.lookups) return a.lookups < b.lookups;
                break;
            case kWatched:
                if (a.watched != b.watched) return a.watched < b.watched;
                break;
            default: break;
        }
        // Ties in any column, and the Number column itself, fall back to NumberLess.
        return NumberLess(a.number, b.number);
    };
    std::stable_sort(m_numbers.begin(), m_numbers.end(),
                     [&](const auto& a, const auto& b) { return m_ascending ? less(a, b) : less(b, a); });
    // The view learns the new row count before SelectOnly maps numbers onto rows.
    m_model->Reset(static_cast<unsigned>(m_numbers.size()));
    for (unsigned i = 0; i < GetColumnCount(); ++i) {
        wxDataViewColumn* column = GetColumn(i);
        // Only the sorted column shows a sort arrow; the others lose theirs.
        if (static_cast<int>(column->GetModelColumn()) == m_sortedBy) column->SetSortOrder(m_ascending);
        else column->UnsetAsSortKey();
    }
}

std::optional<std::string> NumberList::SelectedNumber() const {
    std::vector<std::string> selected = SelectedNumbers();
    // Only a single selected row yields a number; none or several give std::nullopt.
    if (selected.size() != 1) return std::nullopt;
    return std::move(selected.front());
}

std::vector<std::string> NumberList::SelectedNumbers() const {
    wxDataViewItemArray items;
    GetSelections(items);
    std::vector<unsigned> rows;
    for (const wxDataViewItem& item : items)
        if (const unsigned row = m_model->GetRow(item); row < m_numbers.size()) rows.push_back(row);
    // Sorted by row, so the numbers come back in the list's order, not the order they were
    // clicked.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> numbers;
    for (unsigned row : rows) numbers.push_back(m_numbers[row].number);
    return numbers;
}

// True only when exactly one listed row matched.
bool NumberList::Select(const std::string& number) { return SelectOnly({number}) == 1; }

std::size_t NumberList::SelectOnly(const std::vector<std::string>& numbers) {
    wxDataViewItemArray items;
    for (std::size_t i = 0; i < m_numbers.size(); ++i)
        if (std::find(numbers.begin(), numbers.end(), m_numbers[i].number) != numbers.end())
            items.push_back(m_model->GetItem(static_cast<unsigned>(i)));
    if (items.empty()) return 0;  // the selection as it was, as a number not listed leaves it
    SetSelections(items);
    // The first of them in the user's order, whose row they read first.
    for (const std::string& number : numbers)
        for (std::size_t i = 0; i < m_numbers.size(); ++i)
            if (m_numbers[i].number == number) {
                // Scrolls to the first of numbers, in the caller's order, that is listed, even
                // when other rows come before it in the list.
                EnsureVisible(m_model->GetItem(static_cast<unsigned>(i)));
                return items.size();
            }
    return items.size();
}

// Clears the whole selection, whatever it held.
void NumberList::Unselect() { UnselectAll(); }

}  // namespace app
