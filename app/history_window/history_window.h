#pragma once
// The history window: the numbers looked up, a chart of each value over time
// for the one selected (or several side by side), what they gained each
// service day, the range of days shown, the export, the numbers watched, and
// what is kept.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/frame.h>

#include "app/history_window/people_export.h"
#include "app/history_window/service_days.h"
#include "history/history_store.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSimplebook;
class wxSplitterWindow;
class wxTextCtrl;
class wxStaticText;

namespace app {

class DayView;
class HistoryChart;
class HistoryFollower;
class NumberList;

class HistoryWindow : public wxFrame {
public:
    // path: the history file (the window's lookups go there too).
    HistoryWindow(wxWindow* parent, const std::string& path);
    ~HistoryWindow() override;

    // Reads the numbers again, keeping the one selected and the lookup its
    // chart reads out. Runs by itself when the file changes while it shows.
    void Reload();
    // Puts the window beside main (the main window's frame, in screen pixels)
    // where the screen has room, else where it hides the least of it; never
    // over keepClear. Left where it is when that covers none of keepClear and
    // it is where the user left it, or always is false.
    void PlaceBeside(const wxRect& main, const std::vector<wxRect>& keepClear, bool always = true);
    // Selects number in the list and charts it (none: std::nullopt; "" is a
    // number, stored as the empty text); false when it is not there.
    bool SelectNumber(const std::optional<std::string>& number);
    // Selects those of numbers that are listed, charted in their order (the
    // first kMostLines of them); how many were selected.
    std::size_t SelectNumbers(const std::vector<std::string>& numbers);
    // The numbers selected, in the order they were selected.
    const std::vector<std::string>& Selected() const { return m_selected; }
    // Which value the chart shows: 1 to 6, as in history::kValueColumns.
    void ShowValue(std::size_t valueIndex);
    // The days shown, by the chart and the daily view alike.
    void ShowRange(Range range);
    Range ShownRange() const { return m_range; }
    // Each line as its change since the first lookup shown (true), or as its values.
    void ShowChange(bool change);
    // The daily view (true) or the chart over time.
    void ShowDays(bool days);

    // What the chart shows (for the pictures it saves and for tests).
    HistoryChart* Chart() const { return m_chart; }
    NumberList* Numbers() const { return m_list; }
    DayView* Days() const { return m_days; }
    // What divides the list from the chart: side by side, or one above the other.
    wxSplitterWindow* Divider() const { return m_split; }
    // The line that says why the history is not available; empty while it is.
    wxString ProblemShown() const;

    // Writes what the window shows, as the export button does: over time, the
    // selected numbers' lookups in the days shown; by day, the table of days.
    // As CSV for spreadsheets, or as an Excel workbook with a chart of what is
    // drawn (people_export.h); nothing selected, nothing but the header.
    // Saves the chart shown (the lines, or the day's bars) as a PNG or SVG
    // picture. False when the file cannot be written; a workbook, also when
    // it would hold more rows than a sheet does (why: what to tell the user).
    bool ExportCsv(const std::string& path);
    bool ExportWorkbook(const std::string& path, wxString* why = nullptr);
    bool SaveChart(const std::string& path, bool svg);
    // Whether the daily view is shown.
    bool DaysShown() const;

    // A copy of the whole history made at `to`, or the histories of `files`
    // merged into it, on a thread of their own while the window goes on;
    // `done` runs on the window's loop with what to tell the user (empty
    // for nothing to tell) and whether it worked. False when one runs already.
    bool ExportHistory(const std::string& to, std::function<void(const wxString&, bool)> done = {});
    bool ImportHistory(const std::vector<std::string>& files, std::function<void(const wxString&, bool)> done = {});

    // Forgets the selected number's lookups (and watch), or everything, once
    // the user has confirmed; true when something was forgotten. The window
    // goes on answering meanwhile: the deleting runs on a thread of its own.
    bool Forget(bool everything);
    // What asks the user to confirm (for tests; by default a message box whose
    // "forget" button is not the default one).
    using Confirm = std::function<bool(const wxString& question)>;
    void SetConfirm(Confirm confirm);

private:
    // The parts of the window's making, in the order the constructor takes them.
    wxSizer* MakeChartRow(wxWindow* panel);
    wxSizer* MakeNumberRow(wxWindow* panel);
    wxSizer* MakeKeptRow(wxWindow* panel);
    void PlaceWhereLeft(wxWindow* parent);
    // The frame that shows kLeastRows rows of the list and a chart
    // kLeastChartHeight high at the widest it opens, cut to work.
    wxSize OpeningSize(const wxRect& work, int width);
    // The list and the chart side by side when their room is wide, else one
    // above the other, the divider where the user left it for either.
    void Divide();
    // What the list's least rows or the chart's least height lack (negative: to spare).
    int Shortfall() const;
    // again: the same numbers read again (the chart keeps the lookup read out).
    void SelectionChanged(bool again = false);
    void Charted(bool again = false);
    void SayProblem();
    void SayProblem(const std::string& problem);
    void ChooseFile(int kind);
    // What the export writes: the table shown, and what its chart draws.
    ExportTable Exported() const;
    ExportChart ExportedChart() const;
    void ChooseHistoryFile(bool importing);
    // Runs work aside (see ExportHistory); the buttons that move the history wait meanwhile.
    bool RunAside(std::function<std::pair<wxString, bool>()> work, std::function<void(const wxString&, bool)> done);

    std::string m_path;
    std::unique_ptr<history::HistoryStore> m_store;
    std::unique_ptr<HistoryFollower> m_follower;
    Confirm m_confirm;
    int m_scale = 1;          // the display's scale (GDK_SCALE) its place is kept for
    bool m_keptPlace = false; // opened where the user left it
    wxSize m_borders;         // the window manager's around a frame: the frame less its client area
    bool m_sizeFirst = false; // opened at the size that shows its content: placed never smaller
    std::vector<std::string> m_selected;     // in the order the user selected them
    std::size_t m_value = 1;
    Range m_range = Range::kAll;

    wxSplitterWindow* m_split = nullptr;
    bool m_sideBySide = true;
    int m_listWidth = 0, m_listHeight = 0;  // where the user put the divider; 0: not moved
    bool m_change = false;  // the lines drawn as their change since the range's start
    NumberList* m_list = nullptr;
    wxChoice* m_valueChoice = nullptr;
    wxChoice* m_rangeChoice = nullptr;
    wxChoice* m_compareChoice = nullptr;
    wxChoice* m_viewChoice = nullptr;
    wxSimplebook* m_views = nullptr;
    HistoryChart* m_chart = nullptr;
    DayView* m_days = nullptr;
    wxStaticText* m_readout = nullptr;
    wxStaticText* m_problem = nullptr;
    wxCheckBox* m_watched = nullptr;
    wxCheckBox* m_notify = nullptr;  // the selected watched numbers' notify switch
    wxButton *m_export = nullptr, *m_savePng = nullptr, *m_saveSvg = nullptr;
    wxTextCtrl* m_viewsLine = nullptr;   // and its lines (empty: none)
    wxTextCtrl* m_visitsLine = nullptr;
    std::string m_linesOf;  // the number they are of; empty: none
    static constexpr int kLargestLine = 1000000000;
    wxCheckBox* m_remember = nullptr;
    wxButton* m_forget = nullptr;
    wxButton* m_forgetAll = nullptr;
    wxButton* m_exportHistory = nullptr;
    wxButton* m_importHistory = nullptr;
    std::thread m_aside;  // an export or an import under way
    bool m_forgetting = false;  // Forget waits for its thread
    std::atomic<unsigned> m_daysTurn = 0;  // the newest days asked for
    std::thread m_daysAside;               // the days of many lookups, read meanwhile
};

// The main window's menu item that opens it, with its key.
wxString HistoryMenuItem();

}  // namespace app
