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
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/wrapsizer.h>

#include "batch/shown_text.h"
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
std::string Utf8Of(const wxString& text) { return std::string(text.utf8_str()); }

// The name of a value by its column of history::kValueColumns (1 to 6).
wxString ValueName(std::size_t column) {
    return wxGetTranslation(wxString::FromUTF8(core::kZoneValues[column - history::kFirstValueColumn].title));
}

// What the lines show: the value, or its change since the range's start.
wxString ChartedValue(std::size_t column, bool change) {
    return change ? wxString::Format(_("%s, change since the start"), ValueName(column)) : ValueName(column);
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

enum FileKind { kExport, kPng, kSvg };

// The chart reads a few points a pixel column: the spans of time it cuts
// its width in, each read as its first, lowest, highest and last value.
constexpr std::size_t kSlotsAColumn = 4;
// The lookups whose days are read before the window goes on; those of more
// are read aside.
constexpr long long kDaysAtOnce = 100'000;

constexpr const char* kPlaceName = "HistoryWindow";
// What it keeps of how the user left it, besides its place.
constexpr const char* kViewKey = "/HistoryWindow/View";
constexpr const char* kValueKey = "/HistoryWindow/Value";
constexpr const char* kRangeKey = "/HistoryWindow/Range";
constexpr const char* kCompareKey = "/HistoryWindow/Compare";
constexpr const char* kListWidthKey = "/HistoryWindow/ListWidth";
constexpr const char* kListHeightKey = "/HistoryWindow/ListHeight";
// In logical pixels: the widest it opens at (as high as its content needs),
// and the least its controls work in (their rows wrap).
constexpr int kWishedWidth = 960;
constexpr int kLeastWidth = 340, kLeastHeight = 320;
// What it opens to show: rows of the list and a chart of this height.
constexpr int kLeastRows = 8, kLeastChartHeight = 260;
// The list and the chart side by side from this width of theirs on.
constexpr int kSideBySideWidth = 700;
constexpr int kLeastPane = 80;
constexpr int kMargin = 8;  // around the panel's content
constexpr int kListWidth = 380;  // the number, its last lookup and the start of its values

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
    : wxFrame(parent, wxID_ANY, _("Ziventa Lookup History"), wxDefaultPosition, wxSize(kWishedWidth, kLeastChartHeight * 2)),
      m_path(path), m_store(std::make_unique<history::HistoryStore>(path)) {
    SetConfirm(nullptr);
    SetName("HistoryWindow");
    // The window manager's borders, as it drew them around the main window.
    if (parent && parent->IsShown()) m_borders = parent->GetSize() - parent->GetClientSize();
    // The program's icon, as its main window wears it.
    if (const auto* owner = wxDynamicCast(parent, wxTopLevelWindow)) SetIcons(owner->GetIcons());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The list and the chart share the room the user divides: side by side
    // where the window is wide, one above the other where it is narrow.
    m_split = new wxSplitterWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_NOBORDER);
    m_split->SetMinimumPaneSize(kLeastPane);
    // Its least is two least panes, not what its panes would like: the window
    // may be made as small as the user wants, the panes shrinking first.
    m_split->SetMinSize(wxSize(2 * kLeastPane, 2 * kLeastPane));
    m_list = new NumberList(m_split);
    m_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { SelectionChanged(); });
    auto* chartPane = new wxPanel(m_split);
    auto* chartColumn = new wxBoxSizer(wxVERTICAL);
    // The rows of controls wrap: the window stays usable however narrow the user makes it.
    chartColumn->Add(MakeChartRow(chartPane), 0, wxEXPAND);
    // The chart over time and the daily view, one at a time as the switch above says.
    m_views = new wxSimplebook(chartPane, wxID_ANY);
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
    chartColumn->Add(m_views, 1, wxEXPAND | wxTOP, 8);
    chartPane->SetSizer(chartColumn);
    m_split->SetSashGravity(0);  // the list keeps its share; the chart takes what the window gains
    m_split->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        Divide();
    });
    m_split->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& event) {
        event.Skip();
        (m_sideBySide ? m_listWidth : m_listHeight) = event.GetSashPosition();
    });
    column->Add(m_split, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(MakeNumberRow(panel), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(MakeKeptRow(panel), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(column);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) Close();
        else event.Skip();
    });
    m_listWidth = KeptNumber(kListWidthKey, 0, kLeastPane, 10000);
    m_listHeight = KeptNumber(kListHeightKey, 0, kLeastPane, 10000);
    m_split->SplitVertically(m_list, chartPane, m_listWidth > 0 ? m_listWidth : kListWidth);
    PlaceWhereLeft(parent);
    // The view, the value, the days and the comparison as the user left them.
    m_value = static_cast<std::size_t>(KeptNumber(kValueKey, 1, 1, static_cast<int>(core::kZoneValueCount)));
    m_valueChoice->SetSelection(static_cast<int>(m_value) - 1);
    const int ranges = static_cast<int>(std::size(kRanges));
    m_range = kRanges[static_cast<std::size_t>(KeptNumber(kRangeKey, ranges - 1, 0, ranges - 1))];
    m_rangeChoice->SetSelection(static_cast<int>(std::find(std::begin(kRanges), std::end(kRanges), m_range) - std::begin(kRanges)));
    m_change = KeptNumber(kCompareKey, 0, 0, 1) == 1;
    m_compareChoice->SetSelection(m_change ? 1 : 0);
    ShowDays(KeptNumber(kViewKey, 0, 0, 1) == 1);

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
    // The lines as they are, or each as its change since the first lookup shown.
    auto* compareLabel = new wxStaticText(panel, wxID_ANY, _("Lines:"));
    m_compareChoice = new wxChoice(panel, wxID_ANY);
    m_compareChoice->Append(_("The values"));
    m_compareChoice->Append(_("Change since the start"));
    m_compareChoice->SetSelection(0);
    m_compareChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { ShowChange(event.GetSelection() == 1); });
    platform::LabelWith(m_compareChoice, compareLabel);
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
    pair(compareLabel, m_compareChoice);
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
    m_export = new wxButton(panel, wxID_ANY, _("Export…"));
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFile(kExport); });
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
    row->Add(m_export, 0, wxRIGHT | wxTOP, 8);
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
// large as at another); never larger than the screen's work area. The first
// time, as large as its content asks, in the middle of the screen.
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
        const wxSize size = OpeningSize(work, kWishedWidth);
        SetSize(Rect(FitOnto(Box(work), {work.x + (work.width - size.x) / 2, work.y + (work.height - size.y) / 2,
                                         size.x, size.y})));
    }
}

wxSize HistoryWindow::OpeningSize(const wxRect& work, int width) {
    width = std::min(width, work.width);
    // Laid out hidden, where the frame is all client: its borders are the
    // main window's (the same window manager's), and a few pixels more for
    // the handle a resizable window may have at its bottom.
    // Before the window manager has told them, a title bar's guess.
    const wxSize borders = (m_borders.y > 0 ? m_borders : wxSize(0, 2 * GetCharHeight() + 4)) + wxSize(0, 6);
    // As tall as the screen, then less by what the list and the chart have
    // to spare (their controls' rows wrap the same at one width).
    int height = work.height - borders.y;
    for (int pass = 0; pass < 2; ++pass) {
        SetSize(width - borders.x, height);
        GetChildren().front()->SetSize(GetClientSize());
        GetChildren().front()->Layout();
        Divide();
        m_split->GetWindow2()->Layout();
        height = std::min(work.height - borders.y, height + Shortfall());
    }
    return {width, height + borders.y};
}

int HistoryWindow::Shortfall() const {
    return std::max(m_list->HeightFor(kLeastRows) - m_list->GetSize().y, kLeastChartHeight - m_views->GetSize().y);
}

void HistoryWindow::Divide() {
    const wxSize room = m_split->GetClientSize();
    if (room.x <= 0 || room.y <= 0) return;
    const bool wide = room.x >= kSideBySideWidth;
    if (m_split->IsSplit() && wide == m_sideBySide) return;
    m_sideBySide = wide;
    wxWindow* chart = m_split->GetWindow2();
    if (m_split->IsSplit()) m_split->Unsplit(chart);
    chart->Show();
    // Unless the user moved the divider: the list as wide as its first
    // columns, or as high as its least rows.
    if (wide) m_split->SplitVertically(m_list, chart, m_listWidth > 0 ? m_listWidth : std::min(kListWidth, room.x / 2));
    else m_split->SplitHorizontally(m_list, chart, m_listHeight > 0 ? m_listHeight : m_list->HeightFor(kLeastRows));
}

HistoryWindow::~HistoryWindow() {
    // An export or import under way ends first: what it writes is whole.
    if (m_aside.joinable()) m_aside.join();
    ++m_daysTurn;  // the days read aside stop
    if (m_daysAside.joinable()) m_daysAside.join();
    const wxRect frame = GetRect();
    KeepWindowPlace(kPlaceName, {frame.x, frame.y, frame.width, frame.height, m_scale});
    if (m_split->IsSplit()) (m_sideBySide ? m_listWidth : m_listHeight) = m_split->GetSashPosition();
    KeepNumber(kViewKey, m_views->GetSelection());
    KeepNumber(kValueKey, static_cast<int>(m_value));
    KeepNumber(kRangeKey, static_cast<int>(std::find(std::begin(kRanges), std::end(kRanges), m_range) - std::begin(kRanges)));
    KeepNumber(kCompareKey, m_change ? 1 : 0);
    if (m_listWidth > 0) KeepNumber(kListWidthKey, m_listWidth);
    if (m_listHeight > 0) KeepNumber(kListHeightKey, m_listHeight);
}

void HistoryWindow::PlaceBeside(const wxRect& main, const std::vector<wxRect>& keepClear, bool always) {
    BesideRequest request;
    const wxRect work = WorkAreaAt(main.GetPosition() + main.GetSize() / 2, m_scale);
    request.workArea = Box(work);
    request.main = Box(main);
    for (const wxRect& k : keepClear) request.keepClear.push_back(Box(k));
    const wxRect frame = GetRect();
    // Shown at the size that shows its content: the rows and the chart's
    // height it lacks now that the frame has its real borders.
    const int shortfall = m_sizeFirst && IsShown() ? Shortfall() : 0;
    if ((m_keptPlace || !always) && shortfall <= 0 && std::none_of(request.keepClear.begin(), request.keepClear.end(), [&](const ScreenBox& k) {
            return Box(frame).Intersects({k.x - request.gap, k.y - request.gap, k.width + 2 * request.gap,
                                          k.height + 2 * request.gap});
        }))
        return;
    const wxSize least = Least(work);
    // Once it has a size of the user's (kept, or shown and perhaps resized),
    // that size, made smaller rather than cover the main window's controls;
    // the first time, the size that shows its content comes first.
    const bool sized = m_keptPlace || IsShown();
    // Narrower where that puts it beside the main window, as long as the list
    // and the chart still stand side by side.
    int width = kWishedWidth;
    const int beside = std::max(work.x + work.width - (main.x + main.width) - request.gap, main.x - request.gap - work.x);
    if (beside >= kSideBySideWidth + 2 * kMargin + m_borders.x) width = std::min(width, beside);
    const wxSize wished = sized ? frame.GetSize() + wxSize(0, std::max(0, shortfall)) : OpeningSize(work, width);
    request.wishedWidth = wished.x;
    request.wishedHeight = wished.y;
    request.leastWidth = least.x;
    request.leastHeight = least.y;
    request.shrink = sized && !m_sizeFirst;
    m_sizeFirst = !sized || m_sizeFirst;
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
    for (wxButton* save : {m_export, m_savePng, m_saveSvg}) save->Enable(!m_selected.empty());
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

void HistoryWindow::ShowChange(bool change) {
    m_change = change;
    m_compareChoice->SetSelection(change ? 1 : 0);
    Charted();
}

void HistoryWindow::ShowDays(bool days) {
    m_viewChoice->SetSelection(days ? 1 : 0);
    m_compareChoice->Enable(!days);  // the days show what each gained already
    m_views->ChangeSelection(days ? 1 : 0);
    // The bars are the views gained, whichever value the lines show.
    m_valueChoice->Enable(!days);
}

bool HistoryWindow::DaysShown() const { return m_views->GetSelection() == 1; }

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
    // Zones far apart in size (98,765 views beside 2,500) compared by what each gained.
    if (m_change)
        for (NamedSeries& line : lines) line.series = SinceStart(std::move(line.series));
    const wxString value = ChartedValue(m_value, m_change);
    // One number's chart says whose it is; several name theirs in the legend.
    const wxString title = charted == 0 ? wxString() : charted == 1 ? names + "  " + value : value;
    m_chart->SetLines(std::move(lines), title, std::vector<std::string>(m_selected.begin() + static_cast<long>(charted), m_selected.end()), again);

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

ExportTable HistoryWindow::Exported() const {
    if (DaysShown()) return m_days->Exported();
    ExportTable table;
    table.header = {Utf8Of(_("Number")), Utf8Of(_("Time"))};
    for (std::size_t i = 0; i < core::kZoneValueCount; ++i)
        table.header.push_back(Utf8Of(ValueName(history::kFirstValueColumn + i)));
    table.header.push_back(Utf8Of(_("Why it failed")));
    // The lookups of the days shown, oldest first, as the lines go through
    // them: read now, the window keeping only what its chart draws.
    long long newest = 0;
    for (const std::string& number : m_selected)
        if (const auto span = m_store->Span(number)) newest = std::max(newest, span->second);
    const std::optional<TimeRange> range = RangeEndingAt(m_range, newest);
    const std::vector<history::Lookup> lookups =
        m_selected.empty() ? std::vector<history::Lookup>() : m_store->Read(m_selected).value_or(std::vector<history::Lookup>());
    for (const history::Lookup& l : lookups) {
        if (range && !range->Contains(l.atMs)) continue;
        std::vector<ExportCell> row = {ExportCell::Text(l.number), ExportCell::Time(l.atMs)};
        for (std::size_t i = 0; i < core::kZoneValueCount; ++i) {
            const std::size_t at = history::kFirstValueColumn + i;
            row.push_back(ExportCell::NumberOr(l.ok && at < l.values.size() ? l.values[at] : std::string()));
        }
        // A failure as a person reads it: its reason, else the window's message.
        std::string why;
        if (!l.ok) why = !l.reason.empty() ? batch::ShownReason(l.reason) : !l.error.empty() ? l.error : Utf8Of(_("lookup failed"));
        row.push_back(ExportCell::Text(why));
        table.rows.push_back(std::move(row));
    }
    return table;
}

ExportChart HistoryWindow::ExportedChart() const {
    ExportChart chart;
    if (DaysShown()) {
        chart.kind = ExportChart::Kind::kColumns;
        chart.title = Utf8Of(_("Views gained each day"));
        chart.valueName = Utf8Of(_("Views gained"));
        chart.timeName = Utf8Of(_("Day"));
        const DayBarsChart& bars = *m_days->BarsChart();
        chart.names = bars.Numbers();
        chart.values.resize(chart.names.size());
        for (const DayOfNumbers& d : bars.Days()) {
            chart.days.push_back(d.date);
            for (std::size_t i = 0; i < chart.names.size(); ++i) {
                const bool has = i < d.numbers.size() && d.numbers[i] && d.numbers[i]->viewsGained;
                chart.values[i].push_back(has ? std::optional<double>(static_cast<double>(*d.numbers[i]->viewsGained))
                                              : std::nullopt);
            }
        }
        return chart;
    }
    chart.title = Utf8Of(m_chart->Title());
    chart.valueName = Utf8Of(ChartedValue(m_value, m_change));
    chart.timeName = Utf8Of(_("Time"));
    for (const NamedSeries& line : m_chart->Lines()) {
        chart.names.push_back(line.name);
        std::vector<std::pair<long long, double>> points;
        points.reserve(line.series.points.size());
        for (const ChartPoint& p : line.series.points) points.emplace_back(p.atMs, static_cast<double>(p.value));
        chart.points.push_back(std::move(points));
    }
    return chart;
}

bool HistoryWindow::ExportCsv(const std::string& path) {
    wxLogNull quiet;  // a file that cannot be written is said once, by the caller
    return WriteSpreadsheetCsv(path, Exported());
}

bool HistoryWindow::ExportWorkbook(const std::string& path, wxString* why) {
    wxLogNull quiet;
    const ExportTable table = Exported();
    if (table.rows.size() > kMostWorkbookRows) {
        // Said before anything is written: a sheet cannot hold them, CSV can.
        if (why)
            *why = wxString::Format(_("A workbook's sheet holds at most %zu rows, and these are %zu. Choose fewer days, "
                                      "or export them as CSV."),
                                    kMostWorkbookRows, table.rows.size());
        return false;
    }
    return WriteWorkbook(path, table, ExportedChart());
}

bool HistoryWindow::SaveChart(const std::string& path, bool svg) {
    wxLogNull quiet;  // a file that cannot be written is said once, by the caller
    // The chart shown: the lines over time, or the day's bars.
    const bool days = DaysShown();
    const wxWindow& shown = days ? static_cast<const wxWindow&>(*m_days->BarsChart()) : *m_chart;
    const wxSize size(std::max(640, shown.GetClientSize().x), std::max(320, shown.GetClientSize().y));
    const ChartColours colours = ChartColours::FromTheme();
    const auto draw = [&](wxDC& dc) {
        dc.SetFont(shown.GetFont());
        if (days) DrawDayBars(dc, size, m_days->BarsChart()->Days(), m_days->BarsChart()->Numbers(), colours);
        else DrawChart(dc, size, m_chart->Lines(), m_chart->Title(), colours, m_chart->LeftOut());
    };
    if (svg) {
        // wxSVGFileDC writes the title into <title> as it is: escaped here. The
        // texts it draws it escapes itself (DrawChart drops what XML forbids).
        const wxString title = days ? _("Views gained each day") : m_chart->Title();
        wxSVGFileDC dc(wxString::FromUTF8(path), size.x, size.y, 96, XmlEscaped(title));
        if (!dc.IsOk()) return false;
        draw(dc);
        return true;
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxBitmap picture(size, 24);
    {
        wxMemoryDC memory(picture);
        wxGCDC dc(memory);
        draw(dc);
    }
    return picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

void HistoryWindow::ChooseFile(int kind) {
    const std::string stem = "ziventa-" + (m_selected.size() == 1 ? m_selected.front() : m_selected.empty() ? "history" : "numbers");
    const wxString name = Utf8(stem) + (kind == kExport ? ".xlsx" : kind == kPng ? ".png" : ".svg");
    const wxString wildcard = kind == kExport ? _("Excel workbooks (*.xlsx)|*.xlsx|CSV files (*.csv)|*.csv")
                              : kind == kPng  ? _("PNG pictures (*.png)|*.png")
                                              : _("SVG pictures (*.svg)|*.svg");
    // Where the user saved last, else their documents: with no folder given,
    // the dialog would open in the current one, the program's own.
    wxFileDialog dialog(this, kind == kExport ? _("Export") : _("Save Chart"), wxString::FromUTF8(SaveFolder()), name,
                        wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path(dialog.GetPath().utf8_str());
    bool saved = false;
    wxString why;
    if (kind == kExport) {
        // The type its name ends with, else the one the filter chose (its end added).
        const wxString ext = wxFileName(dialog.GetPath()).GetExt().Lower();
        const bool csv = ext == "csv" || (ext != "xlsx" && dialog.GetFilterIndex() == 1);
        if (ext != "csv" && ext != "xlsx") path += csv ? ".csv" : ".xlsx";
        wxBusyCursor writing;
        saved = csv ? ExportCsv(path) : ExportWorkbook(path, &why);
    } else {
        saved = SaveChart(path, kind == kSvg);
    }
    if (saved) KeepSaveFolder(path);
    else
        wxMessageBox(why.empty() ? wxString::Format(_("Cannot write %s"), Utf8(path)) : why, GetTitle(),
                     wxOK | wxICON_ERROR, this);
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
