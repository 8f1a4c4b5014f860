#pragma once
// The history window's list of numbers: one row each (number, last lookup,
// last values, count, watched), sorted by the column last clicked. A native
// list view, so that a screen reader reads its rows and headers.

#include <optional>
#include <string>
#include <vector>

#include <wx/dataview.h>

#include "history/history_store.h"

namespace app {

class NumberList : public wxDataViewCtrl {
public:
    enum Column { kNumber, kLast, kValues, kCount, kWatched, kColumns };

    explicit NumberList(wxWindow* parent);

    // The numbers to show; the selection follows its number.
    void SetNumbers(std::vector<history::NumberSummary> numbers);
    const std::vector<history::NumberSummary>& Rows() const { return m_numbers; }

    // The height that shows its header and `rows` rows.
    int HeightFor(int rows) const;
    // The rows shown whole at its height now.
    int RowsShown() const;

    // What a cell shows (UTF-8 in wx).
    wxString CellText(std::size_t row, int column) const;

    // Sorts by a column as a click on its header does: ascending (the newest
    // and the most first for the last lookup and the count), or the other way
    // when it is already the sort key.
    void SortBy(int column);

    // The number of the row selected; none when no row is, or several are
    // (a number stored as the empty text is one, and can be selected).
    std::optional<std::string> SelectedNumber() const;
    // The numbers of the rows selected (several may be), in the list's order.
    std::vector<std::string> SelectedNumbers() const;
    // Selects number alone and shows its row; false when it is not listed.
    bool Select(const std::string& number);
    // Selects those of numbers that are listed, and no other, showing the
    // first; how many were selected.
    std::size_t SelectOnly(const std::vector<std::string>& numbers);
    void Unselect();

private:
    void Sort();

    std::vector<history::NumberSummary> m_numbers;
    wxObjectDataPtr<wxDataViewVirtualListModel> m_model;
    int m_sortedBy = kLast;
    bool m_ascending = false;  // newest first
};

}  // namespace app
