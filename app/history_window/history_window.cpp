#include "app/history_window/history_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/dcsvg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/wrapsizer.h>

#include "batch/shown_text.h"
#include "batch/stored_lookups.h"
#include "app/history_window/chart_series.h"
#include "app/history_window/day_view.h"
#include "app/history_window/history_chart.h"
#include "app/history_window/history_follower.h"
#include "app/history_window/number_list.h"
#include "app/history_window/window_place.h"
#include "app/shared/imported_line.h"
#include "app/window_shared/settings.h"
#include "app/window_shared/window_text.h"
#include "core/zone_values.h"
#include "app/history_window/series_palette.h"
#include "platform/gui/accessibility.h"

namespace app {
namespace {

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// The name of a value by its column of history::kValueColumns (1 to 6).
wxString ValueName(std::size_t column) {
    return wxGetTranslation(wxString::FromUTF8(core::kZoneValues[column - history::kFirstValueColumn].title));
}

// The ranges as the range control lists them, in kRanges' order.
wxString RangeName(Range range) {
    switch (range) {
        case Range::kWeek: return _("7 days");
        case Range::kMonth: return _("30 days");
        case Range::kQuarter: return _("90 days");
        case Range::kAll: break;
    }
    return _("All");
}

enum FileKind { kCsv, kPng, kSvg };

// The chart reads a few points a pixel column: the spans of time it cuts
// its width in, each read as its first, lowest, highest and last value.
constexpr std::size_t kSlotsAColumn = 4;
// The lookups whose days are read before the window goes on; those of more
// are read aside.
constexpr long long kDaysAtOnce = 100'000;

constexpr const char* kPlaceName = "HistoryWindow";
// The frame it would like, and the least its controls work in (their rows
// wrap), in logical pixels.
constexpr int kWishedWidth = 720, kWishedHeight = 560;
constexpr int kLeastWidth = 340, kLeastHeight = 320;

ScreenBox Box(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }
wxRect Rect(const ScreenBox& b) { return {b.x, b.y, b.width, b.height}; }

// The work area (the screen less its panels) of the display at a point. At
// a scale above 1 a pixel less each side: the window manager's borders are
// whole device pixels and the toolkit counts the frame in logical ones, half
// a pixel of which may round the wrong way.
wxRect WorkAreaAt(const wxPoint& at, int scale) {
    const int display = wxDisplay::GetFromPoint(at);
    wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    return scale > 1 ? work.Deflate(1) : work;
}

wxSize Least(const wxRect& work) { return {std::min(kLeastWidth, work.width), std::min(kLeastHeight, work.height)}; }

}  // namespace

wxString HistoryMenuItem() { return _("Lookup &History") + "\tCtrl+H"; }

HistoryWindow::HistoryWindow(wxWindow* parent, const std::string& path)
    : wxFrame(parent, wxID_ANY, _("Ziventa Lookup History"), wxDefaultPosition, wxSize(kWishedWidth, kWishedHeight)),
      m_path(path), m_store(std::make_unique<history::HistoryStore>(path)) {
    SetConfirm(nullptr);
    SetName("HistoryWindow");
    // The program's icon, as its main window wears it.
    if (const auto* owner = wxDynamicCast(parent, wxTopLevelWindow)) SetIcons(owner->GetIcons());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_list = new NumberList(panel);
    m_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { SelectionChanged(); });
    column->Add(m_list, 2, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    // The rows of controls wrap: the window stays usable as narrow as the room beside the main window.
    column->Add(MakeChartRow(panel), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    // The chart over time and the daily view, one at a time as the switch above says.
    m_views = new wxSimplebook(panel, wxID_ANY);
    m_chart = new HistoryChart(m_views);
    m_chart->SetReadoutSink([this](const wxString& text) {
        m_readout->SetLabel(text);
        // Room for the whole of it (the number, the time, the value): a label
        // keeps the width it was laid out at and breaks at the wide spaces.
        const int width = m_readout->GetTextExtent(text).x + 8;
        if (width > m_readout->GetMinSize().x) {
            m_readout->SetMinSize(wxSize(width, -1));
            m_readout->GetParent()->Layout();
        }
    });
    m_views->AddPage(m_chart, _("Over time"), true);
    m_days = new DayView(m_views);
    m_views->AddPage(m_days, _("By day"), false);
    column->Add(m_views, 3, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(MakeNumberRow(panel), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(MakeKeptRow(panel), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) Close();
        else event.Skip();
    });
    PlaceWhereLeft(parent);

    Reload();
    if (!m_list->Rows().empty()) m_list->Select(m_list->Rows().front().number);
    SelectionChanged();
    m_follower = std::make_unique<HistoryFollower>(m_path, [this] { Reload(); });
}

// The view (over time, or by day), the value shown, the days, and the point read out.
wxSizer* HistoryWindow::MakeChartRow(wxWindow* panel) {
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    // A chooser, as the value's: the skin draws it on every theme (it leaves
    // a radio button that is not chosen without its circle).
    auto* viewLabel = new wxStaticText(panel, wxID_ANY, _("View:"));
    m_viewChoice = new wxChoice(panel, wxID_ANY);
    m_viewChoice->Append(_("Over time"));
    m_viewChoice->Append(_("By day"));
    m_viewChoice->SetSelection(0);
    m_viewChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { ShowDays(event.GetSelection() == 1); });
    platform::LabelWith(m_viewChoice, viewLabel);
    auto* valueLabel = new wxStaticText(panel, wxID_ANY, _("Chart:"));
    m_valueChoice = new wxChoice(panel, wxID_ANY);
    for (std::size_t i = 0; i < core::kZoneValueCount; ++i) m_valueChoice->Append(ValueName(history::kFirstValueColumn + i));
    m_valueChoice->SetSelection(0);
    m_valueChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        ShowValue(static_cast<std::size_t>(event.GetSelection()) + 1);
    });
    auto* rangeLabel = new wxStaticText(panel, wxID_ANY, _("Days:"));
    m_rangeChoice = new wxChoice(panel, wxID_ANY);
    for (Range range : kRanges) m_rangeChoice->Append(RangeName(range));
    m_rangeChoice->SetSelection(static_cast<int>(std::size(kRanges)) - 1);  // all, as before there was a choice
    m_rangeChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        ShowRange(kRanges[static_cast<std::size_t>(std::max(0, event.GetSelection())) % std::size(kRanges)]);
    });
    platform::LabelWith(m_rangeChoice, rangeLabel);
    m_readout = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    // The rest of its line, or a line of its own when narrow (the chart
    // writes the same beside the point).
    m_readout->SetMinSize(wxSize(120, -1));
    // Each caption on the line of what it names when the row wraps.
    const auto pair = [&](wxWindow* first, wxWindow* second) {
        auto* both = new wxBoxSizer(wxHORIZONTAL);
        both->Add(first, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        both->Add(second, 0, wxALIGN_CENTER_VERTICAL);
        row->Add(both, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    };
    pair(viewLabel, m_viewChoice);
    pair(valueLabel, m_valueChoice);
    pair(rangeLabel, m_rangeChoice);
    row->Add(m_readout, 1, wxALIGN_CENTER_VERTICAL);
    return row;
}

// What can be done with the selected number: watch it, forget it, export it, save its chart.
wxSizer* HistoryWindow::MakeNumberRow(wxWindow* panel) {
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    // Each switch shows every selected number (on, off, or mixed) and, set, sets each.
    m_watched = new wxCheckBox(panel, wxID_ANY, _("Watch this number (recorded every hour)"), wxDefaultPosition,
                               wxDefaultSize, wxCHK_3STATE);
    m_watched->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        if (m_selected.empty()) return;
        if (!m_store->Watch(m_selected, event.IsChecked())) SayProblem();
        Reload();
    });
    // Off, --record and the window's lookups say nothing of its changes on the desktop.
    m_notify = new wxCheckBox(panel, wxID_ANY, _("Notify when it changes"), wxDefaultPosition, wxDefaultSize,
                              wxCHK_3STATE);
    m_notify->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        if (m_selected.empty()) return;
        if (!m_store->SetNotify(m_selected, event.IsChecked())) SayProblem();
        Reload();
    });
    // The owner's lines (empty or 0: none), kept when one is entered or left.
    const auto lineBox = [&](const wxString& caption, bool views) {
        auto* label = new wxStaticText(panel, wxID_ANY, caption);
        auto* box = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                   wxTextValidator(wxFILTER_DIGITS));
        box->SetMaxLength(10);
        // Room for the largest line, whatever the font.
        box->SetInitialSize(box->GetSizeFromTextSize(box->GetTextExtent(wxString('9', 11)).x));
        const auto keep = [this, box, views] {
            if (m_linesOf.empty() || !box->IsEnabled()) return;
            unsigned long line = 0;
            if (!box->GetValue().empty() && !box->GetValue().ToULong(&line)) return;
            line = std::min<unsigned long>(line, kLargestLine);
            // The number the boxes show, even when another was selected since.
            const bool set = views ? m_store->SetViewsLine({m_linesOf}, static_cast<long long>(line))
                                   : m_store->SetVisitsLine({m_linesOf}, static_cast<long long>(line));
            if (!set) SayProblem();
        };
        box->Bind(wxEVT_TEXT_ENTER, [keep](wxCommandEvent&) { keep(); });
        box->Bind(wxEVT_KILL_FOCUS, [keep](wxFocusEvent& event) {
            keep();
            event.Skip();
        });
        platform::LabelWith(box, label);
        // The box below its caption: the caption is long, and the window may be narrow.
        auto* both = new wxBoxSizer(wxVERTICAL);
        both->Add(label, 0, wxBOTTOM, 2);
        both->Add(box, 0);
        return std::pair{box, both};
    };
    auto [viewsLine, viewsPair] = lineBox(_("Tell when views gained reach (empty: once a day):"), true);
    auto [visitsLine, visitsPair] = lineBox(_("Tell when today's visits pass (empty: never):"), false);
    m_viewsLine = viewsLine;
    m_visitsLine = visitsLine;
    m_forget = new wxButton(panel, wxID_ANY, _("Forget This Number…"));
    m_forget->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Forget(false); });
    m_exportCsv = new wxButton(panel, wxID_ANY, _("Export CSV…"));
    m_exportCsv->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFile(kCsv); });
    m_savePng = new wxButton(panel, wxID_ANY, _("Save Chart as PNG…"));
    m_savePng->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFile(kPng); });
    m_saveSvg = new wxButton(panel, wxID_ANY, _("Save Chart as SVG…"));
    m_saveSvg->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFile(kSvg); });
    // Each line of a row below the one above by the border above its controls.
    row->Add(m_watched, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 8);
    row->Add(m_notify, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 8);
    row->Add(viewsPair, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 8);
    row->Add(visitsPair, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 8);
    row->Add(m_forget, 0, wxRIGHT | wxTOP, 8);
    row->Add(m_exportCsv, 0, wxRIGHT | wxTOP, 8);
    row->Add(m_savePng, 0, wxRIGHT | wxTOP, 8);
    row->Add(m_saveSvg, 0, wxRIGHT | wxTOP, 8);
    return row;
}

// The whole history: the remember switch, forgetting everything, and why it is not available.
wxSizer* HistoryWindow::MakeKeptRow(wxWindow* panel) {
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    m_remember = new wxCheckBox(panel, wxID_ANY, _("Remember lookups"));
    m_remember->SetValue(RememberLookups());
    // The main window reads the switch at each lookup: it takes effect at once.
    m_remember->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& event) { SetRememberLookups(event.IsChecked()); });
    m_forgetAll = new wxButton(panel, wxID_ANY, _("Forget Everything…"));
    m_forgetAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Forget(true); });
    // The history moves with its user: to another machine, or to a backup and back.
    m_exportHistory = new wxButton(panel, wxID_ANY, _("Export History…"));
    m_exportHistory->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseHistoryFile(false); });
    m_importHistory = new wxButton(panel, wxID_ANY, _("Import History…"));
    m_importHistory->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseHistoryFile(true); });
    m_problem = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    m_problem->SetMinSize(wxSize(100, -1));  // the rest of its line; the whole reason in its tooltip
    m_problem->Hide();                       // taking no room while there is nothing to say
    row->Add(m_remember, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 8);
    row->Add(m_forgetAll, 0, wxRIGHT | wxTOP, 8);
    row->Add(m_exportHistory, 0, wxRIGHT | wxTOP, 8);
    row->Add(m_importHistory, 0, wxRIGHT | wxTOP, 8);
    row->Add(m_problem, 1, wxALIGN_CENTER_VERTICAL | wxTOP, 8);
    return row;
}

// Where the user left it and as large, at this display's scale (else as
// large as at another); never larger than the screen's work area.
void HistoryWindow::PlaceWhereLeft(wxWindow* parent) {
    m_scale = std::max(1, static_cast<int>(std::lround(GetContentScaleFactor())));
    const wxRect work = WorkAreaAt(parent ? parent->GetScreenRect().GetPosition() : wxPoint(), m_scale);
    SetMinSize(Least(work));
    if (const std::optional<KeptPlace> kept = KeptWindowPlace(kPlaceName, m_scale)) {
        ScreenBox frame{kept->x, kept->y, kept->width, kept->height};
        if (kept->scale != m_scale) {  // the same spot of the screen; the size is in logical pixels already
            frame.x = frame.x * kept->scale / m_scale;
            frame.y = frame.y * kept->scale / m_scale;
        }
        frame = FitOnto(Box(work), frame);
        SetSize(frame.x, frame.y, frame.width, frame.height);
        m_keptPlace = true;
    } else {
        SetSize(Rect(FitOnto(Box(work), {work.x + (work.width - kWishedWidth) / 2,
                                         work.y + (work.height - kWishedHeight) / 2, kWishedWidth, kWishedHeight})));
    }
}

HistoryWindow::~HistoryWindow() {
    // An export or import under way ends first: what it writes is whole.
    if (m_aside.joinable()) m_aside.join();
    ++m_daysTurn;  // the days read aside stop
    if (m_daysAside.joinable()) m_daysAside.join();
    const wxRect frame = GetRect();
    KeepWindowPlace(kPlaceName, {frame.x, frame.y, frame.width, frame.height, m_scale});
}

void HistoryWindow::PlaceBeside(const wxRect& main, const std::vector<wxRect>& keepClear, bool always) {
    BesideRequest request;
    const wxRect work = WorkAreaAt(main.GetPosition() + main.GetSize() / 2, m_scale);
    request.workArea = Box(work);
    request.main = Box(main);
    for (const wxRect& k : keepClear) request.keepClear.push_back(Box(k));
    const wxRect frame = GetRect();
    if ((m_keptPlace || !always) && std::none_of(request.keepClear.begin(), request.keepClear.end(), [&](const ScreenBox& k) {
            return Box(frame).Intersects({k.x - request.gap, k.y - request.gap, k.width + 2 * request.gap,
                                          k.height + 2 * request.gap});
        }))
        return;
    const wxSize least = Least(work);
    // Once it has a size of the user's (kept, or shown and perhaps resized), that size.
    const bool sized = m_keptPlace || IsShown();
    request.wishedWidth = sized ? frame.width : kWishedWidth;
    request.wishedHeight = sized ? frame.height : kWishedHeight;
    request.leastWidth = least.x;
    request.leastHeight = least.y;
    const ScreenBox place = app::PlaceBeside(request);
    // Where the screen leaves less than the least size, the least is what there is.
    SetMinSize(wxSize(std::min(least.x, place.width), std::min(least.y, place.height)));
    SetSize(Rect(place));
}

wxString HistoryWindow::ProblemShown() const { return m_problem->IsShown() ? m_problem->GetLabel() : wxString(); }

void HistoryWindow::SayProblem() { SayProblem(m_store->Problem()); }

void HistoryWindow::SayProblem(const std::string& problem) {
    const wxString said =
        problem.empty() ? wxString() : _("The history is not available: ") + Utf8(batch::ShownReason(problem));
    m_problem->SetLabel(said);
    m_problem->SetToolTip(said);
    if (m_problem->IsShown() != !said.empty()) {
        m_problem->Show(!said.empty());
        m_problem->GetParent()->Layout();
    }
}

void HistoryWindow::Reload() {
    // Nothing kept yet: nothing is made for it until something is written.
    struct stat st {};
    std::optional<std::vector<history::NumberSummary>> numbers;
    if (lstat(m_path.c_str(), &st) == 0) numbers = m_store->Summaries();
    m_list->SetNumbers(numbers ? std::move(*numbers) : std::vector<history::NumberSummary>());
    SayProblem();
    if (!m_selected.empty()) {
        m_list->SelectOnly(m_selected);
        SelectionChanged(true);  // their lookups read again (or none, when they are gone)
    }
}

bool HistoryWindow::SelectNumber(const std::optional<std::string>& number) {
    if (!number) m_list->Unselect();
    else if (!m_list->Select(*number)) return false;
    SelectionChanged();
    return true;
}

std::size_t HistoryWindow::SelectNumbers(const std::vector<std::string>& numbers) {
    if (numbers.empty()) m_list->Unselect();
    const std::size_t selected = numbers.empty() ? 0 : m_list->SelectOnly(numbers);
    // In the order asked, which is the order the user would have picked them in.
    std::vector<std::string> asked;
    for (const std::string& n : numbers)
        if (std::find(asked.begin(), asked.end(), n) == asked.end()) asked.push_back(n);
    // The same numbers charted already (the window opened on them): nothing to read again.
    const bool same = asked == m_selected;
    m_selected = std::move(asked);
    SelectionChanged(!same);
    return selected;
}

void HistoryWindow::SelectionChanged(bool again) {
    const std::vector<std::string> listed = m_list->SelectedNumbers();
    // Those kept in the order they were picked, then the newly picked in the
    // list's: a number added to the comparison leaves the others' colours as they were.
    std::vector<std::string> numbers;
    for (const std::string& n : m_selected)
        if (std::find(listed.begin(), listed.end(), n) != listed.end()) numbers.push_back(n);
    for (const std::string& n : listed)
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    if (!again && !numbers.empty() && numbers == m_selected) return;
    m_selected = std::move(numbers);
    const bool one = m_selected.size() == 1;
    // The switches show every selected number: on when each is, off when none is, mixed else.
    std::size_t watchedCount = 0, notifiedCount = 0;
    history::WatchedNumber shown;
    shown.notify = false;
    const std::vector<history::WatchedNumber> list =
        m_selected.empty() ? std::vector<history::WatchedNumber>()
                           : m_store->WatchList().value_or(std::vector<history::WatchedNumber>());
    for (const history::WatchedNumber& w : list)
        if (std::find(m_selected.begin(), m_selected.end(), w.number) != m_selected.end()) {
            ++watchedCount;
            notifiedCount += w.notify ? 1 : 0;
            if (one) shown = w;
        }
    const auto state = [](std::size_t count, std::size_t of) {
        return count == 0 ? wxCHK_UNCHECKED : count == of ? wxCHK_CHECKED : wxCHK_UNDETERMINED;
    };
    const bool watched = one && watchedCount == 1;
    m_watched->Set3StateValue(state(watchedCount, m_selected.size()));
    m_watched->Enable(!m_selected.empty());
    // The notify switch belongs to watched numbers: with none selected, it shows off and cannot be set.
    m_notify->Set3StateValue(state(notifiedCount, watchedCount));
    m_notify->Enable(watchedCount > 0);
    // So are the lines, which tell only what the switch lets through.
    const auto lineShown = [](const std::optional<long long>& line) {
        return line && *line > 0 ? wxString::Format("%lld", *line) : wxString();
    };
    m_linesOf = watched && shown.notify ? m_selected.front() : std::string();
    m_viewsLine->ChangeValue(lineShown(shown.viewsLine));
    m_visitsLine->ChangeValue(lineShown(shown.visitsLine));
    m_viewsLine->Enable(watched && shown.notify);
    m_visitsLine->Enable(watched && shown.notify);
    // Forgetting is for one number at a time; with none selected there is nothing to save or export.
    m_forget->Enable(one);
    for (wxButton* save : {m_exportCsv, m_savePng, m_saveSvg}) save->Enable(!m_selected.empty());
    Charted(again);
}

void HistoryWindow::ShowValue(std::size_t valueIndex) {
    m_value = std::clamp<std::size_t>(valueIndex, 1, 6);
    m_valueChoice->SetSelection(static_cast<int>(m_value) - 1);
    Charted();
}

void HistoryWindow::ShowRange(Range range) {
    m_range = range;
    const auto at = std::find(std::begin(kRanges), std::end(kRanges), range);
    m_rangeChoice->SetSelection(static_cast<int>(at - std::begin(kRanges)));
    Charted();
}

void HistoryWindow::ShowDays(bool days) {
    m_viewChoice->SetSelection(days ? 1 : 0);
    m_views->ChangeSelection(days ? 1 : 0);
}

void HistoryWindow::Charted(bool again) {
    // The range ends with the newest lookup's day: a history that stopped
    // being recorded still shows its last week, not an empty one.
    long long newest = 0;
    for (const std::string& number : m_selected)
        if (const auto span = m_store->Span(number)) newest = std::max(newest, span->second);
    const std::optional<TimeRange> range = RangeEndingAt(m_range, newest);
    const std::size_t charted = std::min(m_selected.size(), kMostLines);
    // The lines share their time: from the oldest lookup shown of any to the
    // newest, cut in a few spans a pixel column, each read as the few points
    // that draw it. However many lookups a number has, the chart holds what
    // it shows and no more.
    const long long fromMs = std::max(kEarliestChartedMs, range ? range->fromMs : kEarliestChartedMs);
    const long long toMs = std::min(kLatestChartedMs, range ? range->toMs - 1 : kLatestChartedMs);
    std::optional<std::pair<long long, long long>> shown;
    for (std::size_t i = 0; i < charted; ++i)
        if (const auto span = m_store->Span(m_selected[i], fromMs, toMs))
            shown = shown ? std::pair(std::min(shown->first, span->first), std::max(shown->second, span->second)) : *span;
    const std::size_t slots = kSlotsAColumn * static_cast<std::size_t>(std::clamp(m_chart->GetClientSize().x, 400, 2000));
    std::vector<NamedSeries> lines;
    wxString names;
    for (std::size_t i = 0; i < charted; ++i) {
        ThinnedSeries series(shown ? shown->first : 0, shown ? shown->second : -1, slots);
        if (shown)
            m_store->EachValue(m_selected[i], m_value, shown->first, shown->second,
                               [&](long long atMs, bool ok, std::string_view value) {
                                   series.Add(atMs, ok, ok ? history::IntegerIn(value) : std::nullopt);
                                   return true;
                               });
        lines.push_back({m_selected[i], series.Take()});
        names += (i ? ", " : "") + Utf8(m_selected[i]);
    }
    const wxString title = names.empty() ? ValueName(m_value) : names + "  " + ValueName(m_value);
    m_chart->SetLines(std::move(lines), title, m_selected.size() - charted, again);

    const std::vector<std::string> dayNumbers(m_selected.begin(), m_selected.begin() + static_cast<long>(charted));
    const auto readDays = [this, dayNumbers, range] {
        std::optional<std::vector<history::Day>> days;
        if (!dayNumbers.empty())
            days = range ? m_store->Days(dayNumbers, range->fromMs, range->toMs) : m_store->Days(dayNumbers);
        m_days->SetDays(dayNumbers, days ? *days : std::vector<history::Day>());
    };
    // Every lookup is read to add them up by day: with many, while the daily
    // view is not the one shown, on a thread of their own with a store of
    // their own, the window going on meanwhile. Only the newest days asked
    // for are shown; a read that is no longer the newest stops.
    long long lookups = 0;
    for (const history::NumberSummary& n : m_list->Rows())
        if (std::find(dayNumbers.begin(), dayNumbers.end(), n.number) != dayNumbers.end()) lookups += n.lookups;
    const unsigned turn = ++m_daysTurn;
    if (lookups < kDaysAtOnce || m_views->GetSelection() == 1) return readDays();
    if (m_daysAside.joinable()) m_daysAside.join();
    m_daysAside = std::thread([this, turn, path = m_path, dayNumbers, range] {
        history::HistoryStore store(path);
        std::vector<history::Day> days;
        store.EachDay(dayNumbers, range ? range->fromMs : LLONG_MIN, range ? range->toMs : LLONG_MAX,
                      [&](const history::Day& day) {
                          days.push_back(day);
                          return turn == m_daysTurn;
                      });
        if (turn != m_daysTurn) return;
        CallAfter([this, turn, dayNumbers, days = std::move(days)] {
            if (turn == m_daysTurn) m_days->SetDays(dayNumbers, days);
        });
    });
}

bool HistoryWindow::Forget(bool everything) {
    if (m_forgetting || (!everything && m_selected.size() != 1)) return false;
    // The count the list shows: read again it would cost a look at every lookup.
    long long count = 0;
    for (const history::NumberSummary& n : m_list->Rows())
        if (!everything && n.number == m_selected.front()) count = n.lookups;
    const std::size_t lookups = static_cast<std::size_t>(std::max(0LL, count));
    const wxString question =
        everything
            ? _("Forget every lookup and every watched number? This cannot be undone.")
            : wxString::Format(P_("Forget the one lookup of number %1$s? This cannot be undone.",
                                  "Forget all %2$zu lookups of number %1$s? This cannot be undone.", lookups),
                               Utf8(m_selected.front()), lookups);
    if (!m_confirm(question)) return false;
    // Millions of lookups take seconds to delete: on a thread of its own,
    // with a store of its own, while the window goes on answering. What
    // would change the history meanwhile waits.
    std::vector<wxWindow*> waiting;
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_forget, m_forgetAll, m_exportHistory, m_importHistory,
                                                              m_watched, m_notify, m_viewsLine, m_visitsLine})
        if (control->IsEnabled()) {
            control->Disable();
            waiting.push_back(control);
        }
    wxBusyCursor busy;
    m_forgetting = true;
    const wxWeakRef<HistoryWindow> alive(this);
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false, done = false;
    std::string problem;
    std::thread forgetting([&, path = m_path, numbers = m_selected] {
        history::HistoryStore store(path);
        const bool forgotten = everything ? store.ForgetEverything() : store.Forget(numbers);
        const std::lock_guard<std::mutex> lock(mutex);
        done = forgotten;
        problem = store.Problem();
        finished = true;
        ended.notify_one();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(15), [&] { return finished; })) break;
        }
        wxTheApp->Yield();
        // Closed meanwhile (with the main window, say): nothing of it is left to show the end in.
        if (!alive) break;
    }
    forgetting.join();
    if (!alive) return done;
    m_forgetting = false;
    for (wxWindow* control : waiting) control->Enable();
    m_selected.clear();
    Reload();
    SelectionChanged();
    if (!done) SayProblem(problem);
    return done;
}

void HistoryWindow::SetConfirm(Confirm confirm) {
    m_confirm = confirm ? std::move(confirm) : [this](const wxString& question) {
        wxMessageDialog ask(this, question, GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        ask.SetYesNoLabels(_("Forget"), _("Cancel"));
        return ask.ShowModal() == wxID_YES;
    };
}

bool HistoryWindow::ExportCsv(const std::string& path) {
    wxLogNull quiet;  // a file that cannot be written is said once, by the caller
    // Read now, the selected numbers' or all: the window keeps only what its chart shows.
    const std::optional<std::vector<history::Lookup>> lookups = m_store->Read(m_selected);
    if (!lookups) return false;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const bool written = batch::WriteStored(file, batch::Format::Csv, *lookups);
    return std::fclose(file) == 0 && written;
}

bool HistoryWindow::SaveChart(const std::string& path, bool svg) {
    wxLogNull quiet;  // a file that cannot be written is said once, by the caller
    const wxSize size(std::max(640, m_chart->GetClientSize().x), std::max(320, m_chart->GetClientSize().y));
    const ChartColours colours = ChartColours::FromTheme();
    if (svg) {
        // wxSVGFileDC writes the title into <title> as it is: escaped here. The
        // texts it draws it escapes itself (DrawChart drops what XML forbids).
        wxSVGFileDC dc(wxString::FromUTF8(path), size.x, size.y, 96, XmlEscaped(m_chart->Title()));
        if (!dc.IsOk()) return false;
        dc.SetFont(m_chart->GetFont());
        DrawChart(dc, size, m_chart->Lines(), m_chart->Title(), colours, m_chart->LeftOut());
        return true;
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxBitmap picture(size, 24);
    {
        wxMemoryDC memory(picture);
        wxGCDC dc(memory);
        dc.SetFont(m_chart->GetFont());
        DrawChart(dc, size, m_chart->Lines(), m_chart->Title(), colours, m_chart->LeftOut());
    }
    return picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

void HistoryWindow::ChooseFile(int kind) {
    const std::string stem = "ziventa-" + (m_selected.size() == 1 ? m_selected.front() : m_selected.empty() ? "history" : "numbers");
    const wxString name = Utf8(stem) + (kind == kCsv ? ".csv" : kind == kPng ? ".png" : ".svg");
    const wxString wildcard = kind == kCsv   ? _("CSV files (*.csv)|*.csv")
                              : kind == kPng ? _("PNG pictures (*.png)|*.png")
                                             : _("SVG pictures (*.svg)|*.svg");
    // Where the user saved last, else their documents: with no folder given,
    // the dialog would open in the current one, the program's own.
    wxFileDialog dialog(this, kind == kCsv ? _("Export CSV") : _("Save Chart"), wxString::FromUTF8(SaveFolder()), name,
                        wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path(dialog.GetPath().utf8_str());
    const bool saved = kind == kCsv ? ExportCsv(path) : SaveChart(path, kind == kSvg);
    if (saved) KeepSaveFolder(path);
    else wxMessageBox(wxString::Format(_("Cannot write %s"), dialog.GetPath()), GetTitle(), wxOK | wxICON_ERROR, this);
}

bool HistoryWindow::RunAside(std::function<std::pair<wxString, bool>()> work,
                             std::function<void(const wxString&, bool)> done) {
    if (m_aside.joinable()) return false;
    m_exportHistory->Disable();
    m_importHistory->Disable();
    wxBeginBusyCursor();
    m_aside = std::thread([this, work = std::move(work), done = std::move(done)] {
        std::pair<wxString, bool> result = work();
        CallAfter([this, result = std::move(result), done] {
            m_aside.join();
            wxEndBusyCursor();
            m_exportHistory->Enable();
            m_importHistory->Enable();
            Reload();
            if (done) done(result.first, result.second);
        });
    });
    return true;
}

bool HistoryWindow::ExportHistory(const std::string& to, std::function<void(const wxString&, bool)> done) {
    return RunAside(
        [path = m_path, to] {
            // A store of its own: the window's goes on reading meanwhile.
            history::HistoryStore store(path);
            if (store.Export(to)) return std::make_pair(wxString(), true);
            return std::make_pair(wxString::Format(_("The history cannot be exported to %s: %s"), Utf8(to),
                                                   Utf8(batch::ShownReason(store.Problem()))),
                                  false);
        },
        std::move(done));
}

bool HistoryWindow::ImportHistory(const std::vector<std::string>& files, std::function<void(const wxString&, bool)> done) {
    return RunAside(
        [path = m_path, files] {
            history::HistoryStore store(path);
            std::vector<history::HistoryStore::ImportedFile> each;
            const bool merged = store.Import(files, each);
            wxString said;
            for (const history::HistoryStore::ImportedFile& file : each) {
                if (!file.refused.empty())
                    said += wxString::Format(_("%s cannot be imported: %s"), Utf8(batch::Escaped(file.path)),
                                             Utf8(batch::ShownReason(file.refused))) +
                            "\n";
                else if (merged)
                    said += Utf8(ImportedLine(file)) + "\n";
            }
            if (!merged)
                said += std::any_of(each.begin(), each.end(), [](const auto& f) { return !f.refused.empty(); })
                            ? _("Nothing was imported.")
                            : wxString::Format(_("Nothing was imported: %s"), Utf8(batch::ShownReason(store.Problem())));
            return std::make_pair(said.Trim(), merged);
        },
        std::move(done));
}

void HistoryWindow::ChooseHistoryFile(bool importing) {
    const wxString wildcard = _("Ziventa histories (*.sqlite3)|*.sqlite3|All files|*");
    wxFileDialog dialog(this, importing ? _("Import History") : _("Export History"), wxString::FromUTF8(SaveFolder()),
                        importing ? wxString() : wxString("ziventa-history.sqlite3"), wildcard,
                        importing ? wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const auto tell = [this](const wxString& said, bool worked) {
        if (!said.empty()) wxMessageBox(said, GetTitle(), wxOK | (worked ? wxICON_INFORMATION : wxICON_ERROR), this);
    };
    if (importing) {
        wxArrayString paths;
        dialog.GetPaths(paths);
        std::vector<std::string> files;
        for (const wxString& p : paths) files.emplace_back(p.utf8_str());
        ImportHistory(files, tell);
    } else {
        const std::string to(dialog.GetPath().utf8_str());
        KeepSaveFolder(to);
        ExportHistory(to, tell);
    }
}

}  // namespace app
