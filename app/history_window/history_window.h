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

#include "app/history_window/service_days.h"
#include "history/history_store.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSimplebook;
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
    // The daily view (true) or the chart over time.
    void ShowDays(bool days);

    // What the chart shows (for the pictures it saves and for tests).
    HistoryChart* Chart() const { return m_chart; }
    NumberList* Numbers() const { return m_list; }
    DayView* Days() const { return m_days; }
    // The line that says why the history is not available; empty while it is.
    wxString ProblemShown() const;

    // Writes the lookups the export button writes (the selected numbers', or
    // all when none is selected) as CSV; saves the chart as a PNG or SVG picture. False when the
    // file cannot be written.
    bool ExportCsv(const std::string& path);
    bool SaveChart(const std::string& path, bool svg);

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
    // again: the same numbers read again (the chart keeps the lookup read out).
    void SelectionChanged(bool again = false);
    void Charted(bool again = false);
    void SayProblem();
    void SayProblem(const std::string& problem);
    void ChooseFile(int kind);
    void ChooseHistoryFile(bool importing);
    // Runs work aside (see ExportHistory); the buttons that move the history wait meanwhile.
    bool RunAside(std::function<std::pair<wxString, bool>()> work, std::function<void(const wxString&, bool)> done);

    std::string m_path;
    std::unique_ptr<history::HistoryStore> m_store;
    std::unique_ptr<HistoryFollower> m_follower;
    Confirm m_confirm;
    int m_scale = 1;          // the display's scale (GDK_SCALE) its place is kept for
    bool m_keptPlace = false; // opened where the user left it
    std::vector<std::string> m_selected;     // in the order the user selected them
    std::size_t m_value = 1;
    Range m_range = Range::kAll;

    NumberList* m_list = nullptr;
    wxChoice* m_valueChoice = nullptr;
    wxChoice* m_rangeChoice = nullptr;
    wxChoice* m_viewChoice = nullptr;
    wxSimplebook* m_views = nullptr;
    HistoryChart* m_chart = nullptr;
    DayView* m_days = nullptr;
    wxStaticText* m_readout = nullptr;
    wxStaticText* m_problem = nullptr;
    wxCheckBox* m_watched = nullptr;
    wxCheckBox* m_notify = nullptr;  // the selected watched numbers' notify switch
    wxButton *m_exportCsv = nullptr, *m_savePng = nullptr, *m_saveSvg = nullptr;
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
