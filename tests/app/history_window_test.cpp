// The history window in this process, on a private display: its list, its
// chart (drawn and read back pixel by pixel), what it exports and saves, its
// switches, and the size and place it keeps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/splitter.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <wx/config.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/dcsvg.h>
#include <wx/image.h>
#include <wx/translation.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <fstream>
#include <thread>

#include "app/history_window/chart_series.h"
#include "app/history_window/day_view.h"
#include "app/main_window/fonts.h"
#include "app/history_window/history_chart.h"
#include "app/history_window/history_window.h"
#include "app/history_window/number_list.h"
#include "app/history_window/series_palette.h"
#include "app/window_shared/settings.h"
#include "app/shared/translation.h"
#include "app/window_shared/toolkit_language.h"
#include "batch/shown_text.h"
#include "history/history_store.h"
#include "tests/support/desktop_session.h"
#include "tests/support/time_zone.h"

namespace fs = std::filesystem;

namespace {

void Pump() {
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

// Runs the window's events until done() or the time is up; done() at the end.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Pump();
    return done();
}

// The remember switch put back as it was, however the test ends.
class RememberSwitch {
public:
    RememberSwitch() : m_was(app::RememberLookups()) {}
    ~RememberSwitch() { app::SetRememberLookups(m_was); }
    RememberSwitch(const RememberSwitch&) = delete;
    RememberSwitch& operator=(const RememberSwitch&) = delete;

private:
    bool m_was;
};

// A key pressed on a window, as the toolkit hands it over.
void Press(wxWindow* window, int key) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Whether the row of number lies in the list's visible part: from the row
// at its top (which may show in part) to the one a page below it.
std::string g_lastView;  // what the last look saw, for a failure's message
bool RowInView(app::NumberList& list, const std::string& number) {
    const auto& rows = list.Rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& n) { return n.number == number; });
    if (it == rows.end()) return false;
    const int row = static_cast<int>(it - rows.begin());
    const wxDataViewItem top = list.GetTopItem();
    if (!top.IsOk()) return false;
    const int first = static_cast<int>(reinterpret_cast<wxUIntPtr>(top.GetID())) - 1;  // a virtual list's items are rows + 1
    g_lastView = "row " + std::to_string(row) + ", rows " + std::to_string(first) + " and " +
                 std::to_string(list.GetCountPerPage()) + " more in view";
    return row >= first && row <= first + list.GetCountPerPage();
}

const fs::path kFolder = fs::temp_directory_path() / ("ziventa-history-window-" + std::to_string(getpid()));

history::Lookup Looked(const std::string& number, long long at, const std::string& visits) {
    history::Lookup l;
    l.number = number;
    l.atMs = at;
    l.ok = true;
    l.values = {"http://user.qzone.qq.com/" + number, visits, "5", "6", "7", "8", "9"};
    return l;
}

class HistoryWindowTest : public ::testing::Test {
protected:
    fs::path file = kFolder / ("history-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sqlite3");
    app::HistoryWindow* window = nullptr;

    void Fill() {
        history::HistoryStore store(file.string());
        history::Lookup failed;
        failed.number = "12345";
        failed.atMs = 1'765'000'150'000;
        failed.error = "该空间禁止访问或未开通空间，可以多尝试几次！";
        failed.reason = "HTTP 503";
        std::vector<history::Lookup> lookups = {Looked("12345", 1'765'000'000'000, "100"), failed,
                                                Looked("12345", 1'765'000'300'000, "160"),
                                                Looked("88888", 1'764'000'000'000, "7"),
                                                Looked("100001", 1'765'100'000'000, "he said \"a, b\"\nthen")};
        ASSERT_EQ(store.Record(lookups), lookups.size()) << store.Problem();
    }
    // fresh: as the first time, nothing kept of the view the user left.
    void Open(bool fresh = true) {
        if (fresh) {
            app::UseSettings();
            wxConfigBase::Get()->DeleteGroup("/HistoryWindow");
        }
        window = new app::HistoryWindow(nullptr, file.string());
        window->Show();
        Pump();
    }
    void TearDown() override {
        if (window) window->Destroy();
        Pump();
    }
};

std::vector<std::string> ListedNumbers(const app::HistoryWindow& w) {
    std::vector<std::string> numbers;
    for (const history::NumberSummary& n : w.Numbers()->Rows()) numbers.push_back(n.number);
    return numbers;
}

}  // namespace

// The numbers, newest lookup first, then by the column clicked; the newest
// is charted, its failure marked; another value, another number.
TEST_F(HistoryWindowTest, ListsSortsAndCharts) {
    Fill();
    Open();
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"100001", "12345", "88888"}));
    EXPECT_EQ(window->Numbers()->CellText(1, 2), "160 / 5 / 6 / 7 / 8 / 9");
    EXPECT_EQ(window->Numbers()->CellText(1, 3), "3");
    EXPECT_EQ(window->Numbers()->SelectedNumber(), "100001") << "the newest, charted";

    window->Numbers()->SortBy(app::NumberList::kNumber);  // the shorter first, then as digits
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"12345", "88888", "100001"}));
    EXPECT_EQ(window->Numbers()->SelectedNumber(), "100001") << "the selection follows its number";
    window->Numbers()->SortBy(app::NumberList::kNumber);
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"100001", "88888", "12345"}));
    // The count: the most first (ties by number, the same way round), then the fewest.
    window->Numbers()->SortBy(app::NumberList::kCount);
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"12345", "100001", "88888"}));
    window->Numbers()->SortBy(app::NumberList::kCount);
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"88888", "100001", "12345"}));

    ASSERT_TRUE(window->SelectNumber("12345"));
    Pump();
    const app::ChartSeries& series = window->Chart()->Series();
    ASSERT_EQ(series.points.size(), 2u);
    EXPECT_EQ(series.points[1].value, 160);
    EXPECT_EQ(series.failuresAtMs, std::vector<long long>{1'765'000'150'000});
    EXPECT_NE(window->Chart()->Title().Find("12345"), wxNOT_FOUND);
    window->ShowValue(6);
    EXPECT_EQ(window->Chart()->Series().points[0].value, 9);
    EXPECT_FALSE(window->SelectNumber("99999"));
}

// The export is CSV for spreadsheets, and Python's csv module reads back
// every field, quotes, commas and line ends inside them included.
TEST_F(HistoryWindowTest, ExportsCsvThatPythonReadsBack) {
    const testsupport::TimeZone zone("UTC");
    Fill();
    Open();
    ASSERT_TRUE(window->SelectNumber("100001"));
    const fs::path csv = kFolder / "export.csv";
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    const std::string read = testsupport::Capture(
        "/usr/bin/python3 -c 'import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", "
        "encoding=\"utf-8-sig\"))), ensure_ascii=False))' " + csv.string());
    const std::string header =
        "[[\"号码\", \"时间\", \"历史浏览量\", \"今日访问量\", \"阳光值\", \"爱心值\", \"雨露值\", \"等级\", \"失败原因\"], ";
    EXPECT_EQ(read.substr(0, header.size()), header);
    EXPECT_NE(read.find("[\"100001\", \"2025-12-07 09:33:20\", \"he said \\\"a, b\\\"\\nthen\", \"5\""),
              std::string::npos)
        << read;

    // Nothing selected: nothing but the header (the button is off then); a folder that is not there: false.
    window->SelectNumber(std::nullopt);
    Pump();
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    const std::string all = testsupport::Capture("/usr/bin/python3 -c 'import csv,sys; print(len(list(csv.reader(open(sys.argv[1], "
                                                 "newline=\"\")))))' " + csv.string());
    EXPECT_EQ(all, "1\n");
    EXPECT_FALSE(window->ExportCsv((kFolder / "no-such-folder" / "x.csv").string()));
}

// A number stored as the empty text is a number like any other: selected,
// its lookups are charted and exported, not the whole history; with no row
// selected the export holds none.
TEST_F(HistoryWindowTest, ANumberStoredEmptyIsOneNumberNotNone) {
    Fill();
    {
        history::HistoryStore store(file.string());
        ASSERT_TRUE(store.Record({Looked("", 1'765'200'000'000, "41"), Looked("", 1'765'200'060'000, "42")}));
    }
    Open();
    ASSERT_TRUE(window->SelectNumber(std::string()));
    Pump();
    EXPECT_EQ(window->Numbers()->SelectedNumber(), std::optional<std::string>(""));
    ASSERT_EQ(window->Chart()->Series().points.size(), 2u);
    EXPECT_EQ(window->Chart()->Series().points[1].value, 42);
    const fs::path csv = kFolder / "empty-number.csv";
    const std::string count = "/usr/bin/python3 -c 'import csv,sys,json; rows = list(csv.reader(open(sys.argv[1], "
                              "newline=\"\"))); print(json.dumps([r[0] for r in rows[1:]]))' " + csv.string();
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    EXPECT_EQ(testsupport::Capture(count), "[\"\", \"\"]\n") << "the empty number's two lookups, and no other";

    ASSERT_TRUE(window->SelectNumber(std::nullopt));
    Pump();
    EXPECT_EQ(window->Numbers()->SelectedNumber(), std::nullopt);
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    EXPECT_EQ(testsupport::Capture(count), "[]\n");

    // Forgetting it forgets it alone.
    window->SetConfirm([](const wxString&) { return true; });
    ASSERT_TRUE(window->SelectNumber(std::string()));
    EXPECT_TRUE(window->Forget(false));
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"100001", "12345", "88888"}));
}

namespace {

// What Python's XML parser reads from an SVG file: the number of script
// elements, the title and every text drawn, as JSON; not JSON when it does not parse.
std::string ReadSvg(const fs::path& svg) {
    return testsupport::Capture(
        "/usr/bin/python3 -c 'import sys, json, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "ns = \"{http://www.w3.org/2000/svg}\"\n"
        "print(json.dumps({\"scripts\": len([e for e in root.iter() if e.tag.split(\"}\")[-1] == \"script\"]), "
        "\"title\": root.find(ns + \"title\").text, \"texts\": [t.text for t in root.iter(ns + \"text\")]}, "
        "ensure_ascii=False))' " + svg.string() + " 2>&1");
}

}  // namespace

// A stored number with markup, an ampersand and characters XML forbids: the
// SVG still parses, has no script, and its title and drawn title hold the
// number as stored, the forbidden characters made U+FFFD.
TEST_F(HistoryWindowTest, AnSvgOfAnyStoredNumberParsesAndHoldsIt) {
    const std::string number = "</title><script>alert(1)</script>&\"'\x01\x1b\xEF\xBF\xBE";
    const std::string shown = "</title><script>alert(1)</script>&\"'\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
    {
        history::HistoryStore store(file.string());
        ASSERT_TRUE(store.Record({Looked(number, 1'765'000'000'000, "1"), Looked(number, 1'765'000'600'000, "2")}));
    }
    Open();
    ASSERT_TRUE(window->SelectNumber(number));
    const fs::path svg = kFolder / "hostile.svg";
    ASSERT_TRUE(window->SaveChart(svg.string(), true));
    const std::string read = ReadSvg(svg);
    const nlohmann::json parsed = nlohmann::json::parse(read, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << read;
    EXPECT_EQ(parsed["scripts"], 0);
    const std::string title = shown + "  历史浏览量";
    EXPECT_EQ(parsed["title"], title);
    ASSERT_TRUE(parsed["texts"].is_array());
    EXPECT_EQ(std::count(parsed["texts"].begin(), parsed["texts"].end(), title), 1) << parsed["texts"].dump();
}

// An export lists its lookups oldest first, as --history does: a number's,
// and all of them.
TEST_F(HistoryWindowTest, ExportsOldestFirst) {
    const testsupport::TimeZone zone("UTC");
    Fill();
    Open();
    const fs::path csv = kFolder / "order.csv";
    const std::string times = "/usr/bin/python3 -c 'import csv,sys; print(\" \".join(r[0] + \"@\" + r[1][11:19] for r in "
                              "list(csv.reader(open(sys.argv[1], newline=\"\")))[1:]))' " + csv.string();
    ASSERT_TRUE(window->SelectNumber("12345"));
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    EXPECT_EQ(testsupport::Capture(times), "12345@05:46:40 12345@05:49:10 12345@05:51:40\n");
    ASSERT_EQ(window->SelectNumbers({"12345", "88888", "100001"}), 3u);
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    EXPECT_EQ(testsupport::Capture(times),
              "88888@16:00:00 12345@05:46:40 12345@05:49:10 12345@05:51:40 100001@09:33:20\n");
}

namespace {

// Counts the pixels of a picture within a few steps of a colour.
int CountNear(const wxImage& image, const wxColour& colour, int tolerance = 40) {
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        if (std::abs(p[0] - colour.Red()) + std::abs(p[1] - colour.Green()) + std::abs(p[2] - colour.Blue()) <= tolerance) ++n;
    return n;
}

wxImage Drawn(const app::ChartSeries& series, const app::ChartColours& colours, wxSize size = wxSize(400, 200),
              app::ChartDrawn* drawn = nullptr, int points = 9, long long markedAtMs = -1) {
    wxBitmap picture(size, 24);
    {
        wxMemoryDC memory(picture);
        wxGCDC dc(memory);
        dc.SetFont(wxFont(wxFontInfo(points).FaceName("Noto Sans Mono CJK SC")));
        const app::ChartDrawn what = app::DrawChart(dc, size, series, "chart", colours, markedAtMs);
        if (drawn) *drawn = what;
    }
    return picture.ConvertToImage();
}

// Pixels strongly of the line's blue: inside a rectangle, or outside it.
int BlueIn(const wxImage& image, const wxRect& within, bool inside = true) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (within.Contains(x, y) == inside && image.GetBlue(x, y) > 200 && image.GetRed(x, y) < 80 &&
                image.GetGreen(x, y) < 80)
                ++n;
    return n;
}

// Whether any two of the rectangles meet.
bool AnyMeet(const std::vector<wxRect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            if (rects[i].Intersects(rects[j])) return true;
    return false;
}

app::ChartColours Plain() {
    return {wxColour(255, 255, 255), wxColour(0, 0, 0), wxColour(200, 200, 200), wxColour(0, 0, 255), wxColour(255, 0, 0), {}};
}

}  // namespace

// The line rises from the lower left to the upper right; a failure is a red
// mark at the bottom at its time; 50,000 points draw a line as the few would;
// with nothing to draw, the chart says so.
TEST(ChartDrawing, TheLineAndTheMarksAreWhereTheValuesSay) {
    app::ChartSeries series;
    series.points = {{0, 0}, {100'000, 50}, {200'000, 100}};
    series.failuresAtMs = {150'000};
    const wxImage image = Drawn(series, Plain());
    // Pixels of a rectangle strongly of one channel: blue (the line) or red (the marks).
    const auto strongly = [&](bool blue, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int mine = blue ? image.GetBlue(x, y) : image.GetRed(x, y);
                const int other = blue ? image.GetRed(x, y) : image.GetBlue(x, y);
                if (mine > 200 && other < 80 && image.GetGreen(x, y) < 80) ++n;
            }
        return n;
    };
    const auto blueAt = [&](int x0, int x1, int y0, int y1) { return strongly(true, x0, x1, y0, y1); };
    const auto redAt = [&](int x0, int x1, int y0, int y1) { return strongly(false, x0, x1, y0, y1); };
    EXPECT_GT(blueAt(40, 140, 100, 170), 20) << "the line's lower left";
    EXPECT_GT(blueAt(280, 390, 20, 80), 20) << "the line's upper right";
    EXPECT_EQ(blueAt(280, 390, 100, 170), 0) << "nothing low on the right";
    EXPECT_GT(redAt(270, 330, 120, 170), 8) << "the failure's mark at three quarters";
    EXPECT_EQ(redAt(40, 200, 120, 170), 0) << "no failure in the first half";

    app::ChartSeries many;
    for (long long i = 0; i <= 50'000; ++i) many.points.push_back({i * 4, i / 500});
    const wxImage thick = Drawn(many, Plain());
    EXPECT_GT(CountNear(thick, *wxBLUE), 200);
    EXPECT_LT(CountNear(thick, *wxBLUE), 2000) << "a line, not a filled area";

    const wxImage empty = Drawn({}, Plain());
    EXPECT_EQ(CountNear(empty, *wxBLUE), 0);
    EXPECT_GT(CountNear(empty, *wxBLACK, 100), 20) << "the words that nothing can be drawn";
}

// Thinned to the plot's columns: 50,000 points draw a line through a few a
// column, and a one-point spike among them still stands in its column.
TEST(ChartDrawing, ManyPointsAreThinnedAndASpikeSurvives) {
    app::ChartSeries many;
    for (long long i = 0; i < 50'000; ++i) many.points.push_back({i * 4, i == 25'000 ? 1000 : 10});
    app::ChartDrawn drawn;
    const wxImage image = Drawn(many, Plain(), wxSize(400, 200), &drawn);
    ASSERT_GT(drawn.plot.GetWidth(), 200);
    EXPECT_LE(drawn.linePoints, 4u * static_cast<unsigned>(drawn.plot.GetWidth()) + 4) << "a few points a column";
    EXPECT_GE(drawn.linePoints, static_cast<unsigned>(drawn.plot.GetWidth()));
    // The spike's column, at the top of the plot: the line goes up there, and nowhere else.
    const int middle = drawn.plot.GetLeft() + drawn.plot.GetWidth() / 2;
    const int top = drawn.plot.GetTop();
    EXPECT_GT(BlueIn(image, wxRect(middle - 3, top, 7, 12)), 3) << "the spike";
    EXPECT_EQ(BlueIn(image, wxRect(drawn.plot.GetLeft(), top, middle - 6 - drawn.plot.GetLeft(), 12)), 0);
}

// Values at the edges of 64 bits and beyond a double's integers: the line
// spans the plot from its bottom to its top and nothing of it leaves the plot.
TEST(ChartDrawing, ExtremeValuesStayInsideThePlot) {
    constexpr long long least = std::numeric_limits<long long>::min(), most = std::numeric_limits<long long>::max();
    app::ChartSeries series;
    series.points = {{0, least}, {100'000, most}, {200'000, 0}, {300'000, 9'007'199'254'740'993}, {400'000, most}};
    for (const wxSize size : {wxSize(400, 200), wxSize(260, 110)}) {
        SCOPED_TRACE(size.x);
        app::ChartDrawn drawn;
        const wxImage image = Drawn(series, Plain(), size, &drawn, 9, 300'000);
        EXPECT_EQ(BlueIn(image, drawn.plot, false), 0) << "nothing of the line outside the plot";
        EXPECT_GT(BlueIn(image, wxRect(drawn.plot.GetLeft(), drawn.plot.GetTop(), drawn.plot.GetWidth(), 8)), 3) << "the top";
        EXPECT_GT(BlueIn(image, wxRect(drawn.plot.GetLeft(), drawn.plot.GetBottom() - 7, drawn.plot.GetWidth(), 8)), 3)
            << "the bottom";
        for (const wxRect& label : drawn.valueLabels) EXPECT_TRUE(wxRect(size).Contains(label));
    }
}

// Value and time labels keep apart by their text's height and width, on a
// chart as small as a small screen leaves and in a large font (as
// GDK_SCALE=2 makes a chart of few pixels for its text).
TEST(ChartDrawing, LabelsKeepApart) {
    const long long day = 86'400'000;
    app::ChartSeries series;
    for (long long i = 0; i <= 30; ++i) series.points.push_back({1'765'000'000'000 + i * day, i * 33'333});
    app::ChartSeries ages;  // 1970 to 9999: a file changed by hand
    ages.points = {{0, 0}, {253'402'300'799'999, 1000}};
    struct Case {
        wxSize size;
        int points;
        std::size_t valueLabels;  // at the least
    };
    // Down to the chart's least size in its own font, and in one twice as
    // large; a plot lower than two labels has one.
    const Case cases[] = {{{700, 400}, 9, 4},  {{400, 130}, 9, 2},  {{200, 100}, 9, 2},
                          {{700, 400}, 18, 4}, {{400, 200}, 18, 2}, {{300, 110}, 18, 1}};
    for (const auto& [name, chart] : {std::pair{"a month", series}, std::pair{"1970 to 9999", ages}})
        for (const auto& [size, points, least] : cases) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(size.x) + "x" + std::to_string(size.y) + " " +
                             std::to_string(points) + "pt");
                app::ChartDrawn drawn;
                Drawn(chart, Plain(), size, &drawn, points);
                EXPECT_GE(drawn.valueLabels.size(), least);
                EXPECT_FALSE(AnyMeet(drawn.valueLabels)) << "value labels run into each other";
                EXPECT_FALSE(AnyMeet(drawn.timeLabels)) << "time labels run into each other";
                EXPECT_LE(drawn.timeLabels.size(), static_cast<std::size_t>(size.x / 40));
                EXPECT_GE(drawn.timeLabels.size(), 1u);
            }
}

// A number with only failed lookups: no value axis, the failures along the
// time axis, and a caption saying so; a span of minutes still has its times.
TEST(ChartDrawing, OnlyFailuresGetAChartOfTheirOwn) {
    const long long start = 1'765'000'000'000, minute = 60'000;
    app::ChartSeries series;
    series.failuresAtMs = {start, start + 3 * minute, start + 7 * minute};
    app::ChartDrawn drawn;
    const wxImage image = Drawn(series, Plain(), wxSize(400, 200), &drawn);
    EXPECT_TRUE(drawn.onlyFailures);
    EXPECT_TRUE(drawn.valueLabels.empty()) << "no -1, 0, 1";
    EXPECT_GE(drawn.timeLabels.size(), 2u);
    int red = 0;
    for (int y = drawn.plot.GetBottom() - 8; y <= drawn.plot.GetBottom(); ++y)
        for (int x = drawn.plot.GetLeft(); x <= drawn.plot.GetRight(); ++x)
            if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++red;
    EXPECT_GT(red, 3 * 8) << "three marks along the time axis";

    const fs::path svg = kFolder / "only-failures.svg";
    {
        wxSVGFileDC dc(svg.string(), 400, 200);
        dc.SetFont(wxFont(wxFontInfo(9).FaceName("Noto Sans Mono CJK SC")));
        app::DrawChart(dc, wxSize(400, 200), series, "chart", Plain());
    }
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("只有查询失败的记录"), std::string::npos) << "the caption";
}

// Above the plot the title, the lines' names, what the failures' mark means
// and the numbers not charted each have a box of their own, inside the
// chart and apart from each other and from the plot: for 1, 8, 9 and 20
// numbers, with failures and without, from the narrowest chart the window
// allows to a wide one, in the usual font and one twice as large. The
// numbers left out are named wherever the chart has a title.
TEST(ChartDrawing, TitleLegendAndMarksNeverOverlap) {
    const wxSize sizes[] = {{300, 90}, {300, 270}, {560, 270}, {1100, 300}};
    for (const std::size_t count : {1u, 8u, 9u, 20u})
        for (const bool failures : {false, true})
            for (const wxSize& size : sizes)
                for (const int points : {9, 18}) {
                    SCOPED_TRACE(std::to_string(count) + " numbers, failures " + std::to_string(failures) + ", " +
                                 std::to_string(size.x) + "x" + std::to_string(size.y) + ", " + std::to_string(points) + "pt");
                    std::vector<app::NamedSeries> lines;
                    for (std::size_t i = 0; i < count; ++i) {
                        app::NamedSeries line{std::to_string(1000000000 + i * 7777), {}};
                        for (long long t = 0; t < 5; ++t)
                            line.series.points.push_back({1'765'000'000'000 + t * 3'600'000, static_cast<long long>(i * 100 + t)});
                        if (failures) line.series.failuresAtMs = {1'765'000'000'000 + 7'200'000 + 1};
                        lines.push_back(line);
                    }
                    wxBitmap picture(size, 24);
                    app::ChartDrawn drawn;
                    {
                        wxMemoryDC memory(picture);
                        wxGCDC dc(memory);
                        dc.SetFont(wxFont(wxFontInfo(points).FaceName("Noto Sans Mono CJK SC")));
                        drawn = app::DrawChart(dc, size, lines, "Views of all time, change since the start", Plain(), {});
                    }
                    std::vector<wxRect> boxes = drawn.legendItems;
                    for (const wxRect& r : {drawn.title, drawn.more, drawn.failureKey, drawn.leftOutNote})
                        if (!r.IsEmpty()) boxes.push_back(r);
                    boxes.push_back(drawn.plot);
                    EXPECT_FALSE(AnyMeet(boxes)) << "two of them meet";
                    for (const wxRect& r : boxes) EXPECT_TRUE(wxRect(size).Contains(r)) << "out of the chart";
                    if (!drawn.title.IsEmpty()) {
                        EXPECT_EQ(!drawn.failureKey.IsEmpty(), failures) << "what the mark means";
                        EXPECT_EQ(!drawn.leftOutNote.IsEmpty(), count > app::kMostLines) << "the numbers left out named";
                    }
                    if (!drawn.title.IsEmpty()) {
                        EXPECT_GE(drawn.plot.GetHeight(), size.y / 5) << "the plot keeps its room";
                    }
                }
}

// A sheet holds 1,048,575 rows below its header: a workbook of that many is
// written, one row more is refused before anything is (the window says so,
// and CSV takes them).
TEST(PeopleExport, AWorkbookHoldsNoMoreRowsThanASheet) {
    fs::create_directories(kFolder);
    app::ExportTable table;
    table.header = {"Number"};
    table.rows.resize(app::kMostWorkbookRows);
    const fs::path fits = kFolder / "fits.xlsx", over = kFolder / "over.xlsx";
    EXPECT_TRUE(app::WriteWorkbook(fits.string(), table, {}));
    EXPECT_GT(fs::file_size(fits), 0u);
    table.rows.emplace_back();
    EXPECT_FALSE(app::WriteWorkbook(over.string(), table, {}));
    EXPECT_FALSE(fs::exists(over)) << "nothing written";
}

// The readout says the stored value exactly, however large.
TEST(ChartDrawing, TheReadoutShowsTheStoredValue) {
    for (const long long value : {9'007'199'254'740'993LL, std::numeric_limits<long long>::max(),
                                  std::numeric_limits<long long>::min(), 0LL}) {
        SCOPED_TRACE(value);
        app::ChartSeries series;
        series.points = {{1'765'000'000'000, value}};
        const wxString readout = app::ReadoutOf(series, 1'765'000'000'000);
        EXPECT_TRUE(readout.EndsWith(wxString::FromUTF8("\u3000") + std::to_string(value))) << readout;
    }
}

// The chart saved as a PNG picture (read back: the line is in it) and as SVG.
TEST_F(HistoryWindowTest, SavesTheChartAsPngAndSvg) {
    Fill();
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    const fs::path png = kFolder / "chart.png", svg = kFolder / "chart.svg";
    ASSERT_TRUE(window->SaveChart(png.string(), false));
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(png.string(), wxBITMAP_TYPE_PNG));
    EXPECT_GE(picture.GetWidth(), 640);
    EXPECT_GT(CountNear(picture, app::ChartColours::FromTheme().line), 50);
    ASSERT_TRUE(window->SaveChart(svg.string(), true));
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("12-0"), std::string::npos) << "dates on the axis";
    EXPECT_FALSE(window->SaveChart((kFolder / "no-such-folder" / "x.png").string(), false));
}

namespace {

wxCheckBox* FindCheckBox(wxWindow* within, const char* label) {
    for (wxWindow* child : within->GetChildren()) {
        if (auto* box = dynamic_cast<wxCheckBox*>(child); box && box->GetLabel() == wxString::FromUTF8(label)) return box;
        if (wxCheckBox* found = FindCheckBox(child, label)) return found;
    }
    return nullptr;
}

}  // namespace

// The watched switch marks the selected number; the remember switch is kept
// in the settings file.
TEST_F(HistoryWindowTest, WatchAndRememberSwitches) {
    Fill();
    Open();
    ASSERT_TRUE(window->SelectNumber("88888"));
    wxCheckBox* watched = FindCheckBox(window, "关注这个号码（定时记录）");
    wxCheckBox* remember = FindCheckBox(window, "记住查询");
    ASSERT_TRUE(watched && remember);
    EXPECT_FALSE(watched->GetValue());
    watched->SetValue(true);
    wxCommandEvent checked(wxEVT_CHECKBOX, watched->GetId());
    checked.SetInt(1);
    checked.SetEventObject(watched);
    watched->GetEventHandler()->ProcessEvent(checked);
    Pump();
    history::HistoryStore store(file.string());
    EXPECT_EQ(store.Watched(), std::vector<std::string>{"88888"});
    EXPECT_EQ(window->Numbers()->CellText(2, 4), wxString::FromUTF8("是"));

    const RememberSwitch putBack;
    EXPECT_TRUE(app::RememberLookups());
    remember->SetValue(false);
    wxCommandEvent off(wxEVT_CHECKBOX, remember->GetId());
    off.SetInt(0);
    remember->GetEventHandler()->ProcessEvent(off);
    EXPECT_FALSE(app::RememberLookups());
    std::ifstream settings(kFolder / "config" / "ziventa" / "ziventa.conf");
    const std::string text((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(text.find("RememberLookups=0"), std::string::npos) << text;
}

// The notify switch belongs to the selected watched number: off and not to be
// set for a number not watched, on for one just watched; turned off, the
// store keeps it off for that number alone.
TEST_F(HistoryWindowTest, TheNotifySwitchFollowsTheSelectedWatchedNumber) {
    Fill();
    {
        history::HistoryStore store(file.string());
        ASSERT_TRUE(store.Watch({"12345", "88888"}, true));
    }
    Open();
    wxCheckBox* notify = FindCheckBox(window, "有变化时通知");
    ASSERT_TRUE(notify);
    ASSERT_TRUE(window->SelectNumber("100001"));
    EXPECT_FALSE(notify->GetValue());
    EXPECT_FALSE(notify->IsEnabled()) << "not watched";
    ASSERT_TRUE(window->SelectNumber("88888"));
    EXPECT_TRUE(notify->GetValue());
    EXPECT_TRUE(notify->IsEnabled());
    notify->SetValue(false);
    wxCommandEvent off(wxEVT_CHECKBOX, notify->GetId());
    off.SetInt(0);
    off.SetEventObject(notify);
    notify->GetEventHandler()->ProcessEvent(off);
    Pump();
    history::HistoryStore store(file.string());
    EXPECT_EQ(store.WatchList(), (std::vector<history::WatchedNumber>{{"12345", true, {}, {}, {}}, {"88888", false, {}, {}, {}}}));
    ASSERT_TRUE(window->SelectNumber("12345"));
    EXPECT_TRUE(notify->GetValue());
    ASSERT_TRUE(window->SelectNumber("88888"));
    EXPECT_FALSE(notify->GetValue()) << "read back from the file";

    // The lines: entered for the number shown and kept for it alone; shown
    // again when it is selected; not to be set while nothing is told of it.
    std::vector<wxTextCtrl*> lines;
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        if (auto* box = dynamic_cast<wxTextCtrl*>(w)) lines.push_back(box);
        for (wxWindow* child : w->GetChildren()) find(child);
    };
    find(window);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0]->IsEnabled()) << "88888 tells nothing";
    ASSERT_TRUE(window->SelectNumber("12345"));
    ASSERT_TRUE(lines[0]->IsEnabled() && lines[1]->IsEnabled());
    const auto enter = [&](wxTextCtrl* box, const char* text) {
        box->ChangeValue(text);
        wxCommandEvent entered(wxEVT_TEXT_ENTER, box->GetId());
        entered.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(entered);
        Pump();
    };
    enter(lines[0], "1000");
    enter(lines[1], "500");
    const std::vector<history::WatchedNumber> kept = store.WatchList().value_or(std::vector<history::WatchedNumber>());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].viewsLine, 1000);
    EXPECT_EQ(kept[0].visitsLine, 500);
    EXPECT_EQ(kept[1].viewsLine, std::nullopt);
    ASSERT_TRUE(window->SelectNumber("88888"));
    EXPECT_EQ(lines[0]->GetValue(), "");
    ASSERT_TRUE(window->SelectNumber("12345"));
    EXPECT_EQ(lines[0]->GetValue(), "1000");
    EXPECT_EQ(lines[1]->GetValue(), "500");
    enter(lines[1], "");
    EXPECT_EQ(store.WatchList().value_or(std::vector<history::WatchedNumber>()).at(0).visitsLine, std::nullopt)
        << "emptied: no line";
}

// Several numbers selected: each switch shows all of them (on, off or mixed)
// and, set, sets each; with none selected there is nothing to watch, save or export.
TEST_F(HistoryWindowTest, TheSwitchesShowEverySelectedNumber) {
    Fill();
    {
        history::HistoryStore store(file.string());
        ASSERT_TRUE(store.Watch({"12345", "88888"}, true));
        ASSERT_TRUE(store.SetNotify({"88888"}, false));
    }
    Open();
    wxCheckBox* watched = FindCheckBox(window, "关注这个号码（定时记录）");
    wxCheckBox* notify = FindCheckBox(window, "有变化时通知");
    ASSERT_TRUE(watched && notify);
    struct Case {
        std::vector<std::string> selected;
        wxCheckBoxState watched, notify;
        bool notifyEnabled;
    };
    const Case cases[] = {
        {{"12345", "88888"}, wxCHK_CHECKED, wxCHK_UNDETERMINED, true},
        {{"100001", "12345"}, wxCHK_UNDETERMINED, wxCHK_CHECKED, true},
        {{"100001"}, wxCHK_UNCHECKED, wxCHK_UNCHECKED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.front() + (c.selected.size() > 1 ? "+" + c.selected.back() : ""));
        ASSERT_EQ(window->SelectNumbers(c.selected), c.selected.size());
        EXPECT_EQ(watched->Get3StateValue(), c.watched);
        EXPECT_TRUE(watched->IsEnabled());
        EXPECT_EQ(notify->Get3StateValue(), c.notify);
        EXPECT_EQ(notify->IsEnabled(), c.notifyEnabled);
    }
    // Set over two, it sets both.
    ASSERT_EQ(window->SelectNumbers({"12345", "88888"}), 2u);
    notify->Set3StateValue(wxCHK_CHECKED);
    wxCommandEvent on(wxEVT_CHECKBOX, notify->GetId());
    on.SetInt(wxCHK_CHECKED);
    on.SetEventObject(notify);
    notify->GetEventHandler()->ProcessEvent(on);
    Pump();
    history::HistoryStore store(file.string());
    const std::vector<history::WatchedNumber> both = store.WatchList().value_or(std::vector<history::WatchedNumber>());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].notify && both[1].notify);
    EXPECT_EQ(notify->Get3StateValue(), wxCHK_CHECKED);

    // Nothing selected: nothing to watch, save or export.
    ASSERT_TRUE(window->SelectNumber(std::nullopt));
    EXPECT_FALSE(watched->IsEnabled());
    EXPECT_FALSE(notify->IsEnabled());
    std::vector<wxButton*> buttons;
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        if (auto* button = dynamic_cast<wxButton*>(w)) buttons.push_back(button);
        for (wxWindow* child : w->GetChildren()) find(child);
    };
    find(window);
    for (const char* label : {"导出…", "保存图表为PNG…", "保存图表为SVG…"}) {
        const auto it = std::find_if(buttons.begin(), buttons.end(),
                                     [&](wxButton* b) { return b->GetLabel() == wxString::FromUTF8(label); });
        ASSERT_NE(it, buttons.end()) << label;
        EXPECT_FALSE((*it)->IsEnabled()) << label;
    }
}

// A number of 30,000 lookups, a minute apart: the chart holds a few points a
// pixel column, of which the highest and the lowest value, and marks the
// failures; each point it reads out is a lookup as it was kept, stepping
// with the arrow keys from the newest back. Forgetting it counts them all.
TEST_F(HistoryWindowTest, ANumberOfManyLookupsIsChartedAsItsColumnsShowIt) {
    constexpr long long kCount = 30'000, kStart = 1'765'000'000'000, kMinute = 60'000;
    const auto valueAt = [](long long i) { return i == 20'202 ? 5'000'000 : i == 7'007 ? -5'000'000 : 1000 + i % 977; };
    const auto failedAt = [](long long i) { return i % 101 == 50; };
    {
        history::HistoryStore store(file.string());
        std::vector<history::Lookup> lookups;
        for (long long i = 0; i < kCount; ++i) {
            history::Lookup l = Looked("77777", kStart + i * kMinute, std::to_string(valueAt(i)));
            if (failedAt(i)) {
                l.ok = false;
                l.values.clear();
                l.reason = "HTTP 503";
            }
            lookups.push_back(std::move(l));
        }
        ASSERT_EQ(store.Record(lookups), lookups.size()) << store.Problem();
    }
    Open();
    ASSERT_TRUE(window->SelectNumber("77777"));
    Pump();
    const app::ChartSeries& series = window->Chart()->Series();
    const auto indexOf = [&](long long at) { return (at - kStart) / kMinute; };
    EXPECT_LT(series.points.size(), 4u * 2000 + 1) << "a few points a column, not every lookup";
    EXPECT_GT(series.points.size(), 1000u);
    for (const app::ChartPoint& p : series.points) {
        ASSERT_EQ((p.atMs - kStart) % kMinute, 0) << "a point at a lookup's time";
        ASSERT_FALSE(failedAt(indexOf(p.atMs)));
        ASSERT_EQ(p.value, valueAt(indexOf(p.atMs))) << "the value kept then";
    }
    const auto [low, high] = std::minmax_element(series.points.begin(), series.points.end(),
                                                 [](const auto& a, const auto& b) { return a.value < b.value; });
    EXPECT_EQ(high->value, 5'000'000);
    EXPECT_EQ(low->value, -5'000'000);
    EXPECT_EQ(series.points.front().atMs, kStart);
    EXPECT_EQ(series.points.back().atMs, kStart + (kCount - 1) * kMinute);
    ASSERT_FALSE(series.failuresAtMs.empty());
    for (long long at : series.failuresAtMs) EXPECT_TRUE(failedAt(indexOf(at))) << at;

    // Read out from the newest back: each a point or a failure the chart has, said as it was kept.
    Press(window->Chart(), WXK_END);
    for (int step = 0; step < 200; ++step) {
        const long long marked = window->Chart()->Marked();
        ASSERT_GE(marked, kStart);
        const long long i = indexOf(marked);
        const wxString readout = app::ReadoutOf(window->Chart()->Series(), marked);
        const std::string said = failedAt(i) ? "查询失败" : std::to_string(valueAt(i));
        EXPECT_TRUE(readout.EndsWith(wxString::FromUTF8("\u3000" + said))) << readout;
        Press(window->Chart(), WXK_LEFT);
        ASSERT_LT(window->Chart()->Marked(), marked) << "a step back in time";
    }

    std::vector<wxString> asked;
    window->SetConfirm([&](const wxString& question) {
        asked.push_back(question);
        return false;
    });
    EXPECT_FALSE(window->Forget(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].Find(wxString::FromUTF8("全部 30000 次")), wxNOT_FOUND) << asked[0];
}

// The days of a number of 100,000 lookups are read aside: the daily view
// gets them while the window goes on; another number selected meanwhile
// shows its own days, never those still being read.
TEST_F(HistoryWindowTest, TheDaysOfManyLookupsComeWhileTheWindowGoesOn) {
    constexpr long long kCount = 100'000, kStart = 1'765'000'000'000, kStep = 10 * 60'000;
    Fill();
    {
        history::HistoryStore store(file.string());
        std::vector<history::Lookup> lookups;
        for (long long i = 0; i < kCount; ++i) lookups.push_back(Looked("77777", kStart + i * kStep, std::to_string(i)));
        ASSERT_EQ(store.Record(lookups), lookups.size()) << store.Problem();
    }
    const unsigned days =
        static_cast<unsigned>(history::ServiceDayOf(kStart + (kCount - 1) * kStep) - history::ServiceDayOf(kStart) + 1);
    Open();
    ASSERT_TRUE(window->SelectNumber("77777"));
    EXPECT_TRUE(PumpUntil([&] { return window->Days()->Rows() == days; }, std::chrono::seconds(20)))
        << window->Days()->Rows() << " days shown";
    EXPECT_EQ(window->Days()->CellText(0, app::DayView::kDate),
              wxString::FromUTF8(history::ServiceDate(history::ServiceDayOf(kStart))));

    ASSERT_TRUE(window->SelectNumber("12345"));
    ASSERT_TRUE(window->SelectNumber("77777"));
    ASSERT_TRUE(window->SelectNumber("88888"));  // one day, read at once
    ASSERT_EQ(window->Days()->Rows(), 1u);
    PumpUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(window->Days()->Rows(), 1u) << "the days still being read of the number before are not shown";
}

// Forgetting runs while the window goes on: here the file is held by another
// writer that only an event of the window lets go of. The window answers
// it, the number is forgotten, and the others stay as they were.
TEST_F(HistoryWindowTest, ForgettingGoesOnWhileTheWindowAnswers) {
    Fill();
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    window->SetConfirm([](const wxString&) { return true; });
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    bool answered = false;
    window->CallAfter([&] {
        answered = true;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    EXPECT_TRUE(window->Forget(false)) << window->ProblemShown();
    EXPECT_TRUE(answered) << "the window's events went on while it forgot";
    sqlite3_close_v2(other);
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"100001", "88888"}));
    EXPECT_TRUE(window->Chart()->Series().points.empty());
    EXPECT_EQ(window->ProblemShown(), "");
    history::HistoryStore store(file.string());
    EXPECT_TRUE(store.Read({"12345"})->empty());
    EXPECT_EQ(store.Read()->size(), 2u);
}

// Forgetting asks first: a no keeps everything; a yes takes the number's
// lookups and its watch, or everything.
// A number whose last lookup failed shows why in the list in the user's
// language, not the main window's message.
TEST_F(HistoryWindowTest, ALastLookupThatFailedShowsItsReason) {
    Fill();
    {
        history::HistoryStore store(file.string());
        history::Lookup failed;
        failed.number = "88888";
        failed.atMs = 1'765'200'000'000;
        failed.error = "该空间禁止访问或未开通空间，可以多尝试几次！";
        failed.reason = "HTTP 503, 3 tries";
        ASSERT_TRUE(store.Record({failed}));
    }
    Open();
    const auto& rows = window->Numbers()->Rows();
    const auto at = std::find_if(rows.begin(), rows.end(), [](const auto& n) { return n.number == "88888"; });
    ASSERT_NE(at, rows.end());
    const wxString shown = window->Numbers()->CellText(static_cast<std::size_t>(at - rows.begin()), app::NumberList::kValues);
    EXPECT_EQ(shown, wxString::FromUTF8(batch::ShownReason("HTTP 503, 3 tries")));
    EXPECT_EQ(shown.Find(wxString::FromUTF8("该空间")), wxNOT_FOUND) << shown;
}

TEST_F(HistoryWindowTest, ForgettingAsksFirst) {
    Fill();
    Open();
    std::vector<wxString> asked;
    bool answer = false;
    window->SetConfirm([&](const wxString& question) {
        asked.push_back(question);
        return answer;
    });
    ASSERT_TRUE(window->SelectNumber("12345"));
    EXPECT_FALSE(window->Forget(false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].Find("12345"), wxNOT_FOUND);
    EXPECT_NE(asked[0].Find(wxString::FromUTF8("全部 3 次")), wxNOT_FOUND) << asked[0];
    EXPECT_EQ(window->Numbers()->Rows().size(), 3u);

    answer = true;
    EXPECT_TRUE(window->Forget(false));
    EXPECT_EQ(ListedNumbers(*window), (std::vector<std::string>{"100001", "88888"}));
    EXPECT_TRUE(window->Chart()->Series().points.empty());
    EXPECT_TRUE(window->Chart()->Lines().empty()) << "nothing selected now";
    EXPECT_TRUE(window->Forget(true));
    EXPECT_TRUE(window->Numbers()->Rows().empty());
    history::HistoryStore store(file.string());
    EXPECT_TRUE(store.Read()->empty());
}

// Times no lookup was made at (a file changed by hand) are left out of the
// chart; the window opens and draws.
TEST_F(HistoryWindowTest, TimesOutOfAnyRangeAreLeftOut) {
    {
        history::HistoryStore store(file.string());
        ASSERT_EQ(store.Record({Looked("12345", std::numeric_limits<long long>::min(), "1"),
                                 Looked("12345", std::numeric_limits<long long>::max(), "2"),
                                 Looked("12345", 1'765'000'000'000, "3")}),
                  3u);
    }
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    ASSERT_EQ(window->Chart()->Series().points.size(), 1u);
    EXPECT_EQ(window->Chart()->Series().points[0].value, 3);
    window->Chart()->Refresh();
    window->Chart()->Update();
}

// Nothing kept yet: the window lists nothing, says nothing is wrong, and
// makes no file for it.
TEST_F(HistoryWindowTest, OpeningMakesNoFile) {
    Open();
    EXPECT_TRUE(window->Numbers()->Rows().empty());
    EXPECT_EQ(window->ProblemShown(), "");
    EXPECT_FALSE(fs::exists(file));
}

// A file that is no history: an empty list and the reason in the window.
TEST_F(HistoryWindowTest, AFileThatIsNoHistorySaysWhy) {
    std::ofstream(file) << "not a database";
    Open();
    EXPECT_TRUE(window->Numbers()->Rows().empty());
    EXPECT_TRUE(window->Chart()->Series().points.empty());
    EXPECT_TRUE(window->ProblemShown().StartsWith(wxString::FromUTF8("历史记录不可用："))) << window->ProblemShown();
    EXPECT_GT(window->ProblemShown().length(), wxString::FromUTF8("历史记录不可用：").length()) << "and why";
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "not a database");
}

// Where the user left it and as large: the next window opens so.
TEST_F(HistoryWindowTest, KeepsItsSizePlaceAndView) {
    Fill();
    Open();
    window->SetSize(wxRect(40, 50, 800, 600));
    Pump();
    ASSERT_EQ(window->Divider()->GetSplitMode(), wxSPLIT_VERTICAL) << "side by side at 800 wide";
    window->Divider()->SetSashPosition(300);
    window->ShowDays(true);
    window->ShowRange(app::Range::kMonth);
    window->ShowValue(3);
    window->ShowChange(true);
    Pump();
    window->Destroy();
    window = nullptr;
    Pump();
    Open(false);
    EXPECT_EQ(window->GetSize(), wxSize(800, 600));
    EXPECT_EQ(window->GetPosition(), wxPoint(40, 50));
    EXPECT_EQ(window->Divider()->GetSashPosition(), 300);
    EXPECT_EQ(window->Days()->IsShownOnScreen(), true) << "the view by day";
    EXPECT_EQ(window->ShownRange(), app::Range::kMonth);
    EXPECT_TRUE(window->Chart()->Title().Contains(wxGetTranslation("Sunlight"))) << window->Chart()->Title();
    EXPECT_TRUE(window->Chart()->Title().Contains(wxGetTranslation("Change since the start"))) << window->Chart()->Title();
    // Narrow, the list above the chart; wide again, the divider where it was.
    window->SetSize(wxSize(420, 700));
    Pump();
    EXPECT_EQ(window->Divider()->GetSplitMode(), wxSPLIT_HORIZONTAL);
    window->SetSize(wxSize(800, 600));
    Pump();
    EXPECT_EQ(window->Divider()->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(window->Divider()->GetSashPosition(), 300);
}

// Each display scale keeps its own place: one kept at GDK_SCALE=2 on a larger
// screen opens here no larger than the work area and on it; what is kept here
// leaves the other scale's as it was.
TEST_F(HistoryWindowTest, APlaceKeptAtAnotherScaleFitsThisScreen) {
    wxConfigBase::Get()->DeleteGroup("/Windows");
    app::KeepWindowPlace("HistoryWindow", {900, 500, 1500, 1100, 2});
    Open();
    const wxRect frame = window->GetRect();
    EXPECT_EQ(frame, wxRect(0, 0, 1024, 768)) << "the whole screen, no more";
    window->SetSize(wxRect(30, 60, 500, 400));
    Pump();
    window->Destroy();
    window = nullptr;
    Pump();
    const std::optional<app::KeptPlace> here = app::KeptWindowPlace("HistoryWindow", 1);
    const std::optional<app::KeptPlace> there = app::KeptWindowPlace("HistoryWindow", 2);
    ASSERT_TRUE(here && there);
    EXPECT_EQ(std::make_tuple(here->x, here->y, here->width, here->height, here->scale), std::make_tuple(30, 60, 500, 400, 1));
    EXPECT_EQ(std::make_tuple(there->x, there->y, there->width, there->height, there->scale),
              std::make_tuple(900, 500, 1500, 1100, 2));
}

// While it shows, the window follows the file: another process watching a
// number and forty runs recording (each its own transaction) show within a
// few seconds, with the same number selected and the same lookup read out.
TEST_F(HistoryWindowTest, FollowsTheFileWhileItShows) {
    file = kFolder / "state" / "ziventa" / "history.sqlite3";  // where the program's --watch writes
    fs::create_directories(file.parent_path());
    Fill();
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    window->ShowValue(1);
    Press(window->Chart(), WXK_END);  // the newest lookup read out
    const long long marked = window->Chart()->Marked();
    ASSERT_EQ(marked, 1'765'000'300'000);
    const wxString readout = app::ReadoutOf(window->Chart()->Series(), marked);
    ASSERT_TRUE(readout.EndsWith("160")) << readout;

    const pid_t watch = testsupport::Spawn({ZIVENTA_BINARY, "--watch", "54321"},
                                           {{"XDG_STATE_HOME", (kFolder / "state").string()}});
    ASSERT_GT(watch, 0);
    EXPECT_EQ(testsupport::WaitExit(watch, std::chrono::seconds(10)), 0);
    {
        history::HistoryStore other(file.string());
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(other.Record({Looked(std::to_string(20000 + i), 1'766'000'000'000 + i, "1")}));
        ASSERT_TRUE(other.Record({Looked("12345", 1'765'000'400'000, "170")}));
    }
    EXPECT_TRUE(PumpUntil([&] { return window->Numbers()->Rows().size() == 44 && window->Chart()->Series().points.size() == 3; },
                          std::chrono::seconds(3)))
        << window->Numbers()->Rows().size() << " numbers listed";
    EXPECT_EQ(window->Numbers()->CellText(0, app::NumberList::kNumber), "20039") << "the newest first";
    const auto& rows = window->Numbers()->Rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& n) { return n.number == "54321" && n.watched; }));
    EXPECT_EQ(window->Numbers()->SelectedNumber(), "12345");
    EXPECT_EQ(window->Chart()->Series().points.back().value, 170) << "its new lookup charted";
    EXPECT_EQ(window->Chart()->Marked(), marked) << "the same lookup read out";
    EXPECT_EQ(app::ReadoutOf(window->Chart()->Series(), window->Chart()->Marked()), readout);
}

// What changes the file without a new row of its own in the window's
// process: another program's commits left in the log (its checkpoint not yet
// run, as an import or a writer that reads meanwhile may leave them), and a
// backup copied back over the file with cp (no commit counted at all). The
// window shows each within moments, and its store writes into the file as it
// is now, never a page read before.
TEST_F(HistoryWindowTest, FollowsWhatChangesTheFileBehindItsBack) {
    Fill();
    const fs::path backup = kFolder / "backup.sqlite3";
    ASSERT_EQ(std::system(("cp " + file.string() + " " + backup.string()).c_str()), 0);
    Open();
    ASSERT_EQ(window->Numbers()->Rows().size(), 3u);

    // Commits in the log alone: a writer that never folds the log into the file.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO lookups(number, at, source, ok, address, visitcount, dayvisit, sun, love, rain,"
                           " level) VALUES('70001', 1766000000000, 'record', 1, 'a', '1', '2', '3', '4', '5', '6');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto listed = [&](const char* number) {
        const auto& rows = window->Numbers()->Rows();
        return std::any_of(rows.begin(), rows.end(), [&](const auto& n) { return n.number == number; });
    };
    EXPECT_TRUE(PumpUntil([&] { return listed("70001"); }, std::chrono::seconds(3))) << "a commit in the log alone";
    // Folded in at last: a copy over the file then meets an empty log.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    PumpUntil([] { return false; }, std::chrono::milliseconds(600));  // the window has seen all of that

    // The backup copied back: the lookups since it are gone from the list.
    ASSERT_EQ(std::system(("cp " + backup.string() + " " + file.string()).c_str()), 0);
    EXPECT_TRUE(PumpUntil([&] { return !listed("70001"); }, std::chrono::seconds(3))) << "the backup copied back";
    EXPECT_EQ(window->Numbers()->Rows().size(), 3u);
    EXPECT_EQ(window->ProblemShown(), "");
}

// With more numbers than the list shows, the one selected stays in view when
// the list is read again, by the window or because the file changed, and the
// list does not move under the user's eyes.
TEST_F(HistoryWindowTest, TheSelectedRowStaysInView) {
    {
        history::HistoryStore store(file.string());
        std::vector<history::Lookup> lookups;
        for (int i = 0; i < 300; ++i) lookups.push_back(Looked(std::to_string(30000 + i), 1'765'000'000'000 + i * 1000LL, "1"));
        ASSERT_TRUE(store.Record(lookups)) << store.Problem();
    }
    Open();
    window->SetSize(wxRect(0, 0, 720, 560));
    ASSERT_TRUE(PumpUntil([&] { return window->GetSize() == wxSize(720, 560); }, std::chrono::seconds(2)));
    app::NumberList& list = *window->Numbers();
    ASSERT_GE(list.GetCountPerPage(), 1);
    ASSERT_LT(list.GetCountPerPage(), 100) << "fewer rows shown than there are";
    const auto topRow = [&] {  // a virtual list's items are its rows + 1
        const wxDataViewItem top = list.GetTopItem();
        return top.IsOk() ? static_cast<int>(reinterpret_cast<wxUIntPtr>(top.GetID())) - 1 : -1;
    };

    ASSERT_TRUE(window->SelectNumber("30000"));  // the oldest: the last row
    EXPECT_TRUE(PumpUntil([&] { return RowInView(list, "30000"); }, std::chrono::seconds(2))) << g_lastView;
    window->Reload();
    EXPECT_TRUE(PumpUntil([&] { return RowInView(list, "30000"); }, std::chrono::seconds(2))) << g_lastView;

    // A row above the view: scrolled to, it comes in at the top; read again, the list stays as it is.
    ASSERT_TRUE(window->SelectNumber("30200"));  // row 99
    ASSERT_TRUE(PumpUntil([&] { return topRow() == 99; }, std::chrono::seconds(2))) << topRow();
    window->Reload();
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(topRow(), 99) << "the list moved when read again";
    {
        history::HistoryStore other(file.string());
        ASSERT_TRUE(other.Record({Looked("40000", 1'766'000'000'000, "1")}));  // on top: row 99 is now 100
    }
    ASSERT_TRUE(PumpUntil([&] { return list.Rows().size() == 301; }, std::chrono::seconds(3)));
    EXPECT_EQ(list.SelectedNumber(), "30200");
    EXPECT_TRUE(PumpUntil([&] { return RowInView(list, "30200"); }, std::chrono::seconds(2))) << g_lastView;
}

namespace {

// The user's documents folder, as the XDG user folders the test writes name it.
const fs::path kDocuments = kFolder / "Documents";

wxButton* FindButton(wxWindow* within, const char* label) {
    for (wxWindow* child : within->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == wxString::FromUTF8(label))
            return button;
        if (wxButton* found = FindButton(child, label)) return found;
    }
    return nullptr;
}

// Answers the file dialog the window opens as a user would: reads the folder
// it opened in, then chooses saveAs there (the dialog's own accept) or, when
// none, cancels. Any other dialog (a message that the file could not be
// written) is closed and counted.
class FileDialogAnswer : public wxModalDialogHook {
public:
    explicit FileDialogAnswer(fs::path saveAs) : m_saveAs(std::move(saveAs)) { Register(); }
    std::string folder = "<no file dialog>";
    int otherDialogs = 0;

protected:
    int Enter(wxDialog* dialog) override {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        if (!files) {
            ++otherDialogs;
            return wxID_OK;
        }
        folder = files->GetDirectory().utf8_string();
        // Once it shows, in its own loop.
        wxTheApp->CallAfter([files, saveAs = m_saveAs] {
            if (!saveAs.empty()) files->SetPath(wxString::FromUTF8(saveAs.string()));
            gtk_dialog_response(GTK_DIALOG(files->GetHandle()), saveAs.empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
        });
        return wxID_NONE;
    }

private:
    fs::path m_saveAs;
};

// Answers every message box with OK, as a person who reads it does, for as
// long as it lives; file dialogs it leaves to FileDialogAnswer.
class MessageAnswer : public wxModalDialogHook {
public:
    MessageAnswer() { Register(); }
    int answered = 0;

protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<wxFileDialog*>(dialog)) return wxID_NONE;
        ++answered;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Clicks the button as a user does and answers the file dialog it opens; the
// folder the dialog would have opened in.
std::string FolderOfDialog(wxWindow* window, const char* button, const fs::path& saveAs = {}) {
    wxButton* clicked = FindButton(window, button);
    if (!clicked) return "<no button " + std::string(button) + ">";
    FileDialogAnswer answer(saveAs);
    wxCommandEvent click(wxEVT_BUTTON, clicked->GetId());
    click.SetEventObject(clicked);
    clicked->GetEventHandler()->ProcessEvent(click);  // returns once the dialog has ended
    Pump();
    return answer.otherDialogs == 0 ? answer.folder : "<the file was not written>";
}

}  // namespace

// Export and save dialogs open in the user's documents folder, never in the
// current folder (the program makes its own folder the current one), then
// where the user last saved, from the next run on too (the settings file); a
// folder that is gone gives way to the documents, and those to the home folder.
// The whole history moves through the window's own buttons: exported to a
// file chosen in a dialog that opens in the documents folder, a copy whole and
// private; another history imported, its numbers listed at once. Both run
// aside while the window goes on.
TEST_F(HistoryWindowTest, TheWholeHistoryMovesThroughItsButtons) {
    Fill();
    Open();
    // What an export or import says when it ends, aside, after its dialog has gone.
    MessageAnswer messages;
    fs::create_directories(kDocuments);
    // In a folder of their own, gone at the end: the next dialog opens in the documents again.
    const fs::path moved = kFolder / "moved";
    fs::create_directories(moved);
    const fs::path exported = moved / "exported.sqlite3", other = moved / "other.sqlite3";
    EXPECT_EQ(FolderOfDialog(window, "导出查询历史…", exported), kDocuments.string());
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(exported) && FindButton(window, "导出查询历史…")->IsEnabled(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(fs::status(exported).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    history::HistoryStore copy(exported.string());
    const auto rows = copy.Read();
    ASSERT_TRUE(rows) << copy.Problem();
    EXPECT_EQ(rows->size(), 5u);

    {
        history::HistoryStore another(other.string());
        ASSERT_EQ(another.Record({Looked("99999", 1'766'100'000'000, "9")}), 1u);
    }
    FolderOfDialog(window, "导入查询历史…", other);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const auto& listed = window->Numbers()->Rows();
            return std::any_of(listed.begin(), listed.end(), [](const auto& n) { return n.number == "99999"; });
        },
        std::chrono::seconds(10)))
        << "the imported number listed";
    EXPECT_EQ(window->Numbers()->Rows().size(), 4u);
    fs::remove_all(moved);
}

TEST_F(HistoryWindowTest, FileDialogsOpenInTheDocumentsThenWhereTheUserSaved) {
    Fill();
    Open();
    const fs::path current = fs::current_path();
    fs::create_directories(kFolder / "program");
    fs::current_path(kFolder / "program");
    fs::create_directories(kDocuments);
    const fs::path elsewhere = kFolder / "elsewhere";
    fs::create_directories(elsewhere);

    EXPECT_EQ(FolderOfDialog(window, "导出…"), kDocuments.string());
    EXPECT_EQ(app::SaveFolder(), kDocuments.string()) << "cancelled: nothing kept";
    EXPECT_EQ(FolderOfDialog(window, "导出…", elsewhere / "lookups.csv"), kDocuments.string());
    EXPECT_TRUE(fs::exists(elsewhere / "lookups.csv")) << "saved where chosen";
    EXPECT_EQ(FolderOfDialog(window, "保存图表为PNG…", elsewhere / "chart.png"), elsewhere.string());
    EXPECT_EQ(FolderOfDialog(window, "保存图表为SVG…"), elsewhere.string());
    std::ifstream settings(kFolder / "config" / "ziventa" / "ziventa.conf");
    const std::string kept((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(kept.find("SaveFolder=" + elsewhere.string()), std::string::npos) << kept;
    app::ReleaseSettings(true);  // the next run reads them again
    app::UseSettings(true);
    EXPECT_EQ(FolderOfDialog(window, "导出…"), elsewhere.string()) << "in the next run";

    fs::remove_all(elsewhere);
    EXPECT_EQ(FolderOfDialog(window, "导出…"), kDocuments.string()) << "the folder saved in is gone";
    fs::remove_all(kDocuments);
    EXPECT_EQ(FolderOfDialog(window, "导出…"), std::string(std::getenv("HOME"))) << "no documents folder";
    fs::current_path(current);
}

namespace {

// What a screen reader is told of a window: its accessible name and description.
std::pair<std::string, std::string> Accessible(wxWindow* window) {
    AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(window->GetHandle()));
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    const char* description = accessible ? atk_object_get_description(accessible) : nullptr;
    return {name ? name : "", description ? description : ""};
}

// The texts of the window's labels (UTF-8).
void LabelsIn(wxWindow* within, std::vector<std::string>& labels) {
    for (wxWindow* child : within->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) labels.push_back(text->GetLabel().utf8_string());
        LabelsIn(child, labels);
    }
}

// The readout line above the chart: the one label with a wide space between its parts.
std::string ReadoutShown(wxWindow* window) {
    std::vector<std::string> labels;
    LabelsIn(window, labels);
    for (const std::string& label : labels)
        if (label.find("\u3000") != std::string::npos) return label;
    return "<no readout>";
}

// A time on China's clock (UTC+8) on a day of December 2026.
long long ChinaTime(int day, int hour, int minute = 0) {
    constexpr long long kDec1 = 1'796'054'400'000;  // 2026-12-01 00:00 in China
    return kDec1 + (day - 1) * 86'400'000LL + hour * 3'600'000LL + minute * 60'000LL;
}

history::Lookup LookedWith(const std::string& number, long long at, const std::string& visits, const std::string& today) {
    history::Lookup l = Looked(number, at, visits);
    l.values[2] = today;
    return l;
}

}  // namespace

// Two numbers selected: a line each in its own colour, named by the legend
// (drawn, and told to a screen reader), and the readout says whose lookup it
// reads; the arrow keys up and down go from one number's line to the other's.
TEST_F(HistoryWindowTest, TwoNumbersAreComparedLineByLine) {
    Fill();
    {
        history::HistoryStore store(file.string());
        ASSERT_TRUE(store.Record({Looked("88888", 1'765'000'100'000, "9"), Looked("88888", 1'765'000'200'000, "12")}));
    }
    Open();
    ASSERT_EQ(window->SelectNumbers({"12345", "88888"}), 2u);
    Pump();
    EXPECT_EQ(window->Numbers()->SelectedNumbers(), (std::vector<std::string>{"12345", "88888"})) << "both rows selected";
    const std::vector<app::NamedSeries>& lines = window->Chart()->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "12345");
    EXPECT_EQ(lines[1].name, "88888");
    EXPECT_EQ(lines[1].series.points.size(), 3u);
    EXPECT_EQ(Accessible(window->Chart()),
              std::make_pair(std::string("历史浏览量"), std::string("每个号码一条线：12345, 88888")));

    // Drawn: both colours in the picture, both numbers among its texts.
    const app::ChartColours colours = app::ChartColours::FromTheme();
    const fs::path png = kFolder / "two.png", svg = kFolder / "two.svg";
    ASSERT_TRUE(window->SaveChart(png.string(), false));
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(png.string(), wxBITMAP_TYPE_PNG));
    EXPECT_GT(CountNear(picture, colours.LineColour(0)), 50) << "12345's line";
    EXPECT_GT(CountNear(picture, colours.LineColour(1)), 50) << "88888's line";
    ASSERT_TRUE(window->SaveChart(svg.string(), true));
    const nlohmann::json parsed = nlohmann::json::parse(ReadSvg(svg), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    for (const char* number : {"12345", "88888"})
        EXPECT_EQ(std::count(parsed["texts"].begin(), parsed["texts"].end(), number), 1) << number << " in the legend";

    // The readout names the number whose lookup it reads.
    Press(window->Chart(), WXK_END);
    EXPECT_EQ(window->Chart()->MarkedLine(), 0u);
    std::string readout = ReadoutShown(window);
    EXPECT_EQ(readout.rfind("12345\u3000", 0), 0u) << readout;
    EXPECT_TRUE(wxString::FromUTF8(readout).EndsWith("160")) << readout;
    Press(window->Chart(), WXK_DOWN);
    EXPECT_EQ(window->Chart()->MarkedLine(), 1u);
    readout = ReadoutShown(window);
    EXPECT_EQ(readout.rfind("88888\u3000", 0), 0u) << readout;
    EXPECT_TRUE(wxString::FromUTF8(readout).EndsWith("\u300012")) << readout;
    Press(window->Chart(), WXK_HOME);
    EXPECT_EQ(window->Chart()->Marked(), 1'764'000'000'000) << "88888's first lookup";

    // Read again (the file changed): the same numbers, the same lookup read out.
    window->Reload();
    EXPECT_EQ(window->Selected(), (std::vector<std::string>{"12345", "88888"}));
    EXPECT_EQ(window->Chart()->MarkedLine(), 1u);
    EXPECT_EQ(window->Chart()->Marked(), 1'764'000'000'000);

    // Compared by their change since the start: each line from 0, whatever its size.
    window->ShowChange(true);
    const std::vector<app::NamedSeries>& changes = window->Chart()->Lines();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].series.points.front().value, 0);
    EXPECT_EQ(changes[0].series.points.back().value, 60) << "100 to 160";
    EXPECT_EQ(changes[1].series.points.front().value, 0);
    EXPECT_EQ(changes[1].series.points.back().value, 5) << "7 to 12";
    EXPECT_EQ(changes[0].series.failuresAtMs.size(), 1u) << "the failure where it was";

    // Nothing selected: the chart says so, to the eye and to a screen reader.
    window->SelectNumber(std::nullopt);
    EXPECT_TRUE(window->Chart()->Lines().empty());
    EXPECT_EQ(Accessible(window->Chart()).first, "在列表中选择一个号码以查看其历史");
}

// Nine numbers selected: the first eight charted in eight colours, and the
// ninth said to be left out.
TEST_F(HistoryWindowTest, NineNumbersChartTheFirstEight) {
    std::vector<std::string> numbers;
    {
        history::HistoryStore store(file.string());
        std::vector<history::Lookup> lookups;
        for (int i = 0; i < 9; ++i) {
            numbers.push_back(std::to_string(70000 + i));
            for (int j = 0; j < 3; ++j)
                lookups.push_back(Looked(numbers.back(), 1'765'000'000'000 + j * 600'000LL, std::to_string(100 * i + j * (i + 1))));
        }
        ASSERT_TRUE(store.Record(lookups));
    }
    Open();
    ASSERT_EQ(window->SelectNumbers(numbers), 9u);
    ASSERT_EQ(window->Chart()->Lines().size(), 8u);
    EXPECT_EQ(window->Chart()->Lines().back().name, "70007");
    EXPECT_EQ(window->Chart()->LeftOut(), std::vector<std::string>{"70008"});
    EXPECT_NE(Accessible(window->Chart()).second.find("；另有 1 个选中的号码未画出"), std::string::npos)
        << Accessible(window->Chart()).second;
    const app::ChartColours colours = app::ChartColours::FromTheme();
    const fs::path png = kFolder / "nine.png";
    ASSERT_TRUE(window->SaveChart(png.string(), false));
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(png.string(), wxBITMAP_TYPE_PNG));
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(colours.LineColour(i), colours.LineColour(j)) << j;
        EXPECT_GT(CountNear(picture, colours.LineColour(i), 12), 20) << "a line of its colour";
    }
}

// Ten days of hourly lookups: 7 days shows the newest day's and the six
// before, from midnight China time, in the chart and in the daily table alike.
TEST_F(HistoryWindowTest, RangesCutThePointsAndTheDays) {
    {
        history::HistoryStore store(file.string());
        std::vector<history::Lookup> lookups;
        for (int day = 4; day <= 13; ++day)
            for (int hour = 0; hour < 24; ++hour)
                lookups.push_back(LookedWith("12345", ChinaTime(day, hour), std::to_string(1000 + day * 100 + hour),
                                             std::to_string(hour * 2)));
        ASSERT_TRUE(store.Record(lookups));
    }
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    struct Case {
        app::Range range;
        std::size_t points, days;
        const char* firstDate;
    };
    const Case cases[] = {{app::Range::kWeek, 7 * 24, 7, "2026-12-07"},
                          {app::Range::kMonth, 10 * 24, 10, "2026-12-04"},
                          {app::Range::kAll, 10 * 24, 10, "2026-12-04"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstDate + std::to_string(c.days));
        window->ShowRange(c.range);
        Pump();
        const app::ChartSeries& series = window->Chart()->Series();
        ASSERT_EQ(series.points.size(), c.points);
        EXPECT_EQ(series.points.back().atMs, ChinaTime(13, 23));
        EXPECT_EQ(app::LocalTime(series.points.front().atMs), app::LocalTime(ChinaTime(13 - static_cast<int>(c.days) + 1, 0)));
        ASSERT_EQ(window->Days()->Rows(), c.days);
        EXPECT_EQ(window->Days()->CellText(0, app::DayView::kDate), c.firstDate);
        EXPECT_EQ(window->Days()->CellText(c.days - 1, app::DayView::kDate), "2026-12-13");
    }
    window->ShowRange(app::Range::kWeek);
    // The first day of the seven still gained from the day before it.
    EXPECT_EQ(window->Days()->CellText(0, app::DayView::kGained), "+100");
    EXPECT_EQ(window->Days()->CellText(0, app::DayView::kTopVisits), "46");
}

// Days cut at midnight China time whatever the user's zone: a lookup a
// millisecond before it counts for the day before. A day without a lookup
// has no row and no bar, the day after it has nothing to gain from, and a
// count that went down shows the loss as it is.
TEST_F(HistoryWindowTest, TheDailyViewKeepsGapsAndLosses) {
    const testsupport::TimeZone zone("America/Los_Angeles");
    {
        history::HistoryStore store(file.string());
        history::Lookup failed;
        failed.number = "12345";
        failed.atMs = ChinaTime(11, 9);
        failed.error = "busy";
        ASSERT_TRUE(store.Record({LookedWith("12345", ChinaTime(10, 1), "100", "3"),
                                  LookedWith("12345", ChinaTime(11, 0) - 1, "120", "50"),  // 23:59:59.999 on the 10th
                                  LookedWith("12345", ChinaTime(11, 0), "150", "1"), failed,
                                  LookedWith("12345", ChinaTime(13, 8), "140", "4"),   // nothing on the 12th
                                  LookedWith("12345", ChinaTime(14, 8), "130", "2")}));
    }
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    // The view chooser, as a screen reader finds it (by its caption) and as the keyboard changes it.
    wxChoice* view = nullptr;
    for (wxWindow* child : window->Chart()->GetGrandParent()->GetChildren())
        if (auto* choice = dynamic_cast<wxChoice*>(child); choice && Accessible(choice).second == "视图：") view = choice;
    ASSERT_TRUE(view) << "no chooser captioned View:";
    EXPECT_FALSE(window->Days()->IsShownOnScreen());
    view->SetSelection(1);
    wxCommandEvent chosen(wxEVT_CHOICE, view->GetId());
    chosen.SetInt(1);
    chosen.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(chosen);
    Pump();
    EXPECT_TRUE(window->Days()->IsShownOnScreen());
    EXPECT_FALSE(window->Chart()->IsShownOnScreen());
    std::vector<std::string> labels;
    LabelsIn(window, labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "每天从中国时间（UTC+8）零点算起。"), labels.end());

    struct Row {
        const char *date, *gained, *top, *lastViews, *lookups, *failures;
    };
    const Row rows[] = {{"2026-12-10", "", "50", "120", "2", "0"},
                        {"2026-12-11", "+30", "1", "150", "2", "1"},
                        {"2026-12-13", "", "4", "140", "1", "0"},
                        {"2026-12-14", "-10", "2", "130", "1", "0"}};
    app::DayView& days = *window->Days();
    ASSERT_EQ(days.Rows(), std::size(rows));
    for (unsigned i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].date);
        EXPECT_EQ(days.CellText(i, app::DayView::kDate), rows[i].date);
        EXPECT_EQ(days.CellText(i, app::DayView::kNumber), "12345");
        EXPECT_EQ(days.CellText(i, app::DayView::kGained), rows[i].gained);
        EXPECT_EQ(days.CellText(i, app::DayView::kTopVisits), rows[i].top);
        EXPECT_EQ(days.CellText(i, app::DayView::kLastViews), rows[i].lastViews);
        EXPECT_EQ(days.CellText(i, app::DayView::kLastLevel), "9");
        EXPECT_EQ(days.CellText(i, app::DayView::kLookups), rows[i].lookups);
        EXPECT_EQ(days.CellText(i, app::DayView::kFailures), rows[i].failures);
    }
    // The bars: a slot each day from the 10th to the 14th, the 12th's empty.
    const std::vector<app::DayOfNumbers>& slots = days.BarsChart()->Days();
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(slots[2].date, "2026-12-12");
    ASSERT_EQ(slots[2].numbers.size(), 1u);
    EXPECT_FALSE(slots[2].numbers[0]) << "the 12th is a gap";
    days.BarsChart()->Refresh();
    days.BarsChart()->Update();
    ASSERT_TRUE(PumpUntil([&] { return !days.BarsChart()->Drawn().bars.empty(); }, std::chrono::seconds(2)));
    const app::Bars& drawn = days.BarsChart()->Drawn();
    ASSERT_EQ(drawn.bars.size(), 2u) << "the 11th's gain and the 14th's loss, nothing else";
    EXPECT_EQ(drawn.bars[0].gained, 30);
    EXPECT_EQ(drawn.bars[1].gained, -10);
    EXPECT_GT(drawn.bars[1].bottom, drawn.axisY) << "below the axis";
    EXPECT_EQ(Accessible(days.BarsChart()).first, "每日新增浏览量");
}

namespace {

// What Python reads back from a people's export, as JSON. A workbook (with
// openpyxl): its sheets, each cell of its first as its type (s text, n
// number, d date, f formula) and value, the number format of the cell below
// the second heading, and the charts on that sheet with the number of series each; a CSV file: whether it starts with a byte-order mark,
// and its rows.
std::string ReadExport(const fs::path& file) {
    const fs::path script = kFolder / "read_export.py";
    std::ofstream(script) << R"(import csv, datetime, io, json, sys
path = sys.argv[1]
if path.endswith(".csv"):
    data = open(path, "rb").read()
    rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
    print(json.dumps({"bom": data.startswith(b"\xef\xbb\xbf"), "rows": rows}, ensure_ascii=False))
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    def cell(c):
        v = c.value
        if v is None: return ["", ""]
        if isinstance(v, datetime.datetime): v = v.isoformat(sep=" ")
        return [c.data_type, v]
    print(json.dumps({"sheets": book.sheetnames, "rows": [[cell(c) for c in r] for r in sheet.iter_rows()],
                      "format": sheet.cell(2, 2).number_format,
                      "charts": [[type(c).__name__, len(c.series)] for c in sheet._charts]}, ensure_ascii=False))
)";
    return testsupport::Capture("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1");
}

nlohmann::json ParsedExport(const fs::path& file) {
    const std::string read = ReadExport(file);
    nlohmann::json parsed = nlohmann::json::parse(read, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << read;
    return parsed;
}

// The window's own texts in English while it lives: the toolkit without
// the program's catalog; the user's language back afterwards.
class EnglishWindowTexts {
public:
    EnglishWindowTexts() { wxTranslations::Set(new wxTranslations); }
    ~EnglishWindowTexts() { app::UseToolkitLanguage(); }
    EnglishWindowTexts(const EnglishWindowTexts&) = delete;
    EnglishWindowTexts& operator=(const EnglishWindowTexts&) = delete;
};

}  // namespace

// The export for people, in the user's language: the workbook's numbers are
// numbers and its times dates in the user's time zone (China's here, not UTC),
// a text that looks like a formula stays text, a failure says why in its own
// column, and a line chart of what the window draws comes with it; the CSV
// has the same rows for a spreadsheet: a byte-order mark, the local times as
// text, the formula made plain text with an apostrophe.
TEST_F(HistoryWindowTest, ExportsForPeopleInTheirLanguageAndTime) {
    const testsupport::TimeZone zone("Asia/Shanghai");
    {
        history::HistoryStore store(file.string());
        history::Lookup formula = Looked("12345", 1'765'000'000'000, "100");
        formula.values[3] = "=1+2";
        history::Lookup failed;
        failed.number = "12345";
        failed.atMs = 1'765'000'150'000;
        failed.error = "busy";
        failed.reason = "HTTP 503";
        ASSERT_TRUE(store.Record({formula, failed, Looked("12345", 1'765'000'300'000, "160")}));
    }
    Open();
    ASSERT_TRUE(window->SelectNumber("12345"));
    struct Case {
        bool english;
        std::vector<std::string> header, sheets;
    };
    const Case cases[] = {
        {true,
         {"Number", "Time", "Views of all time", "Today's visits", "Sunlight", "Love", "Rain-dew", "Level", "Why it failed"},
         {"Over time", "Chart figures"}},
        {false,
         {"号码", "时间", "历史浏览量", "今日访问量", "阳光值", "爱心值", "雨露值", "等级", "失败原因"},
         {"随时间变化", "图表数据"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Chinese");
        std::optional<EnglishWindowTexts> english;
        if (c.english) english.emplace();
        const fs::path xlsx = kFolder / "people.xlsx", csv = kFolder / "people.csv";
        ASSERT_TRUE(window->ExportWorkbook(xlsx.string()));
        ASSERT_TRUE(window->ExportCsv(csv.string()));

        const nlohmann::json book = ParsedExport(xlsx);
        EXPECT_EQ(book["sheets"], c.sheets);
        ASSERT_EQ(book["rows"].size(), 4u) << book.dump();
        std::vector<std::string> header;
        for (const auto& cell : book["rows"][0]) header.push_back(cell[1].get<std::string>());
        EXPECT_EQ(header, c.header);
        const nlohmann::json first = book["rows"][1];
        EXPECT_EQ(first[0], nlohmann::json::parse(R"(["s", "12345"])"));
        EXPECT_EQ(first[1], nlohmann::json::parse(R"(["d", "2025-12-06 13:46:40"])")) << "China's time, a date cell";
        EXPECT_EQ(book["format"], "yyyy-mm-dd hh:mm:ss");
        EXPECT_EQ(first[2], nlohmann::json::parse(R"(["n", 100])"));
        EXPECT_EQ(first[4], nlohmann::json::parse(R"(["s", "=1+2"])")) << "text, never a formula";
        EXPECT_EQ(first[8], nlohmann::json::parse(R"(["", ""])")) << "nothing failed";
        const nlohmann::json failure = book["rows"][2];
        EXPECT_EQ(failure[1], nlohmann::json::parse(R"(["d", "2025-12-06 13:49:10"])"));
        EXPECT_EQ(failure[2][1], "") << "a failure has no values";
        EXPECT_NE(failure[8][1].get<std::string>().find("503"), std::string::npos) << failure.dump();
        EXPECT_EQ(book["rows"][3][2], nlohmann::json::parse(R"(["n", 160])"));
        EXPECT_EQ(book["charts"], nlohmann::json::parse(R"([["ScatterChart", 1]])")) << "a line through the times";

        const nlohmann::json read = ParsedExport(csv);
        EXPECT_EQ(read["bom"], true);
        ASSERT_EQ(read["rows"].size(), 4u) << read.dump();
        EXPECT_EQ(read["rows"][0], c.header);
        EXPECT_EQ(read["rows"][1], (std::vector<std::string>{"12345", "2025-12-06 13:46:40", "100", "5", "'=1+2", "7", "8", "9", ""}));
        EXPECT_EQ(read["rows"][2][1], "2025-12-06 13:49:10");
        EXPECT_EQ(read["rows"][2][8], failure[8][1]) << "the same reason in both";
    }
}

// By day, what is saved is what is shown: the picture is the bars (not the
// lines over time), the export the table of days with a column chart of the
// bars; the value chooser, which the bars do not follow, is off meanwhile.
TEST_F(HistoryWindowTest, ByDayTheBarsAndTheTableAreSaved) {
    {
        history::HistoryStore store(file.string());
        ASSERT_TRUE(store.Record({LookedWith("12345", ChinaTime(10, 8), "100", "3"), LookedWith("54321", ChinaTime(10, 9), "50", "1"),
                                  LookedWith("12345", ChinaTime(11, 8), "130", "4"), LookedWith("54321", ChinaTime(11, 9), "45", "2"),
                                  LookedWith("12345", ChinaTime(13, 8), "170", "5")}));
    }
    Open();
    ASSERT_EQ(window->SelectNumbers({"12345", "54321"}), 2u);
    wxChoice* value = nullptr;
    for (wxWindow* child : window->Chart()->GetGrandParent()->GetChildren())
        if (auto* choice = dynamic_cast<wxChoice*>(child); choice && choice->GetString(0) == wxString::FromUTF8("历史浏览量"))
            value = choice;
    ASSERT_TRUE(value) << "no chooser of the values";
    const fs::path lines = kFolder / "lines.png", bars = kFolder / "bars.png";
    ASSERT_TRUE(window->SaveChart(lines.string(), false));
    window->ShowDays(true);
    Pump();
    EXPECT_FALSE(value->IsEnabled());
    ASSERT_TRUE(window->SaveChart(bars.string(), false));

    // The picture: the day's bars as drawn, not the lines.
    wxImage saved(bars.string(), wxBITMAP_TYPE_PNG), over(lines.string(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(saved.IsOk());
    app::DayBarsChart& shown = *window->Days()->BarsChart();
    wxBitmap drawn(saved.GetSize(), 24);
    app::Bars drawnBars;
    {
        wxMemoryDC memory(drawn);
        wxGCDC dc(memory);
        dc.SetFont(shown.GetFont());
        drawnBars = app::DrawDayBars(dc, saved.GetSize(), shown.Days(), shown.Numbers(), app::ChartColours::FromTheme());
    }
    EXPECT_EQ(drawnBars.bars.size(), 2u) << "12345 and 54321 on the 11th; the 13th has no day before it";
    const wxImage expected = drawn.ConvertToImage();
    ASSERT_EQ(expected.GetSize(), saved.GetSize());
    const std::size_t bytes = static_cast<std::size_t>(saved.GetWidth()) * static_cast<std::size_t>(saved.GetHeight()) * 3;
    EXPECT_TRUE(std::equal(saved.GetData(), saved.GetData() + bytes, expected.GetData())) << "the bars as drawn";
    EXPECT_FALSE(over.GetSize() == saved.GetSize() &&
                 std::equal(over.GetData(), over.GetData() + bytes, saved.GetData())) << "not the lines";

    // The export: the table of days, cell for cell, and a column a number each day.
    app::DayView& days = *window->Days();
    ASSERT_EQ(days.Rows(), 5u);
    std::vector<std::vector<std::string>> table(1);
    for (unsigned c = 0; c < app::DayView::kColumns; ++c)
        table[0].emplace_back(days.Table()->GetColumn(c)->GetTitle().utf8_str());
    for (unsigned r = 0; r < days.Rows(); ++r) {
        table.emplace_back();
        for (unsigned c = 0; c < app::DayView::kColumns; ++c)
            table.back().emplace_back(days.CellText(r, static_cast<app::DayView::Column>(c)).utf8_str());
    }
    const fs::path csv = kFolder / "days.csv", xlsx = kFolder / "days.xlsx";
    ASSERT_TRUE(window->ExportCsv(csv.string()));
    EXPECT_EQ(ParsedExport(csv)["rows"], table);
    ASSERT_TRUE(window->ExportWorkbook(xlsx.string()));
    const nlohmann::json book = ParsedExport(xlsx);
    EXPECT_EQ(book["sheets"][0], "按天");
    ASSERT_EQ(book["rows"].size(), table.size()) << book.dump();
    EXPECT_EQ(book["rows"][0][0][1], "日期");
    EXPECT_EQ(book["rows"][3][0], nlohmann::json::parse(R"(["d", "2026-12-11 00:00:00"])")) << "the service's day, as named";
    EXPECT_EQ(book["rows"][3][1], nlohmann::json::parse(R"(["s", "12345"])"));
    EXPECT_EQ(book["rows"][3][app::DayView::kGained], nlohmann::json::parse(R"(["n", 30])")) << "+30 as a number";
    EXPECT_EQ(book["rows"][4][app::DayView::kGained], nlohmann::json::parse(R"(["n", -5])"));
    EXPECT_EQ(book["rows"][1][app::DayView::kGained], nlohmann::json::parse(R"(["", ""])")) << "a gap, not a zero";
    EXPECT_EQ(book["charts"], nlohmann::json::parse(R"([["BarChart", 2]])"));

    window->ShowDays(false);
    EXPECT_TRUE(value->IsEnabled());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::DesktopSession desktop(false);
    if (!desktop.Ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    for (const auto& [key, value] : desktop.Environment()) setenv(key.c_str(), value.c_str(), 1);
    // The file dialogs keep their own settings in this process, not in the
    // user's, and start no session bus of their own: one started for this
    // display ends with it, and GLib then ends the process with SIGTERM.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    fs::create_directories(kFolder / "config" / "gtk-3.0");
    setenv("XDG_CONFIG_HOME", (kFolder / "config").c_str(), 1);
    // The user's folders as their desktop names them: read once, at GLib's first look.
    std::ofstream(kFolder / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << kDocuments.string() << "\"\n";
    // Scrolling without animation: a list scrolled to a row is there at once,
    // not part way while the test looks.
    std::ofstream(kFolder / "config" / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-enable-animations=false\n";
    // The window in Simplified Chinese, from the build's catalogs: the texts
    // these tests look for by name are that catalog's.
    setenv("LANGUAGE", "zh_CN", 1);
    setenv("ZIVENTA_LOCALEDIR", ZIVENTA_LOCALE_DIR, 1);
    app::UseUserLanguage();
    app::UseToolkitLanguage();
    app::UseLayoutFonts();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->CallOnInit();
    app::UseSettings(true);
    const int result = RUN_ALL_TESTS();
    app::ReleaseSettings();
    wxEntryCleanup();
    fs::remove_all(kFolder);
    return result;
}
