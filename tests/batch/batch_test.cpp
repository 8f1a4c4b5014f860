// Many lookups against a local stand-in for the statistics service (every
// connection to the zone's host goes to it): order, limits, retries, reasons,
// signals, and a line equal to what the window shows for the same reply.
// Compiled with UTF-8 literals: it compares with what the batch prints.

#include "batch/batch_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/control_access.h"
#include "core/control_names.h"
#include "core/text_ops.h"
#include "lookup/query_button_clicked.h"
#include "platform/internet/internet.h"
#include "platform/ui/user_interface.h"
#include "tests/support/proc_status.h"
#include "tests/support/stand_in_service.h"

using namespace std::chrono_literals;
using testsupport::RawServer;
using testsupport::StandInService;
using Clock = std::chrono::steady_clock;

namespace {

StandInService::Reply Reply(const std::string& body, const std::string& status = "200 OK", const std::string& extra = "") {
    return {.status = status, .headers = extra, .body = body};
}

std::string ValuesFor(const std::string& uin) {
    return "_Callback({\"visitcount\":" + uin + ",\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});";
}

class BatchTest : public ::testing::Test {
protected:
    // What the stand-in does for a number, `seen` its requests so far; the
    // default is a reply of values with the number as its visits.
    std::function<void(int fd, const std::string& uin, int seen)> answer;
    std::atomic<int> open{0}, mostOpen{0};
    StandInService server;
    platform::InternetTimeouts previousBounds;

    void SetUp() override {
        server.Handle([this](int fd, const std::string& uin, int seen) {
            const int now = ++open;
            for (int most = mostOpen; now > most && !mostOpen.compare_exchange_weak(most, now);) {
            }
            if (answer) answer(fd, uin, seen);
            else StandInService::Send(fd, Reply(ValuesFor(uin)));
            --open;
            return true;
        });
        previousBounds = platform::SetInternetTimeouts({2s, 1s, 5s});
    }
    void TearDown() override { platform::SetInternetTimeouts(previousBounds); }

    int Requests(const std::string& uin) {
        const std::vector<std::string> asked = server.Asked();
        return static_cast<int>(std::count(asked.begin(), asked.end(), uin));
    }

    // Runs the batch over numbers; its lines.
    std::vector<std::string> Run(std::vector<std::string> numbers, batch::BatchOptions options = {},
                                 int* status = nullptr) {
        std::FILE* out = std::tmpfile();
        batch::NumberSource source(std::move(numbers));
        const int code = batch::RunBatch(source, options, out, stderr).status;
        if (status) *status = code;
        std::rewind(out);
        std::vector<std::string> lines;
        char buffer[8192];
        while (std::fgets(buffer, sizeof buffer, out)) lines.emplace_back(buffer);
        std::fclose(out);
        return lines;
    }
};

std::string ReasonOf(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"reason\": \"([^\"]*)\"")) ? m[1].str() : "<values>";
}

}  // namespace

TEST_F(BatchTest, LinesComeInInputOrderAndJobsAreNeverExceeded) {
    std::mt19937 random(7);
    std::map<std::string, int> latencyMs;
    std::vector<std::string> numbers;
    for (int i = 0; i < 60; ++i) {
        numbers.push_back(std::to_string(100000 + i));
        latencyMs[numbers.back()] = static_cast<int>(random() % 60);
    }
    answer = [&](int fd, const std::string& uin, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs[uin]));
        StandInService::Send(fd, Reply(ValuesFor(uin)));
    };
    batch::BatchOptions options;
    options.jobs = 4;
    int status = -1;
    const std::vector<std::string> lines = Run(numbers, options, &status);
    EXPECT_EQ(status, batch::kAllGaveValues);
    ASSERT_EQ(lines.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(lines[i], "{\"uin\": \"" + numbers[i] + "\", \"address\": \"http://user.qzone.qq.com/" + numbers[i] +
                                "\", \"visitcount\": \"" + numbers[i] +
                                "\", \"dayvisit\": \"56\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", "
                                "\"level\": \"3\"}\n");
    EXPECT_LE(mostOpen.load(), 4);
    EXPECT_GE(mostOpen.load(), 2) << "lookups ran side by side";
}

// Each way a lookup fails, with the reason its line gives and the requests
// the service saw: transient failures are tried again (twice by default), a
// 4xx and a refused number never.
TEST_F(BatchTest, EachFailureKeepsItsReasonAndIsRetriedOnlyWhenItMayPass) {
    answer = [](int fd, const std::string& uin, int seen) {
        if (uin == "50301") return StandInService::Send(fd, seen == 1 ? Reply("", "503 Service Unavailable") : Reply(ValuesFor(uin)));
        if (uin == "42901")
            return StandInService::Send(fd, seen == 1 ? Reply("", "429 Too Many Requests", "Retry-After: 1\r\n")
                                                 : Reply(ValuesFor(uin)));
        if (uin == "50302") return StandInService::Send(fd, Reply("busy", "503 Service Unavailable"));
        if (uin == "40401") return StandInService::Send(fd, Reply(ValuesFor(uin), "404 Not Found"));
        if (uin == "20401") return StandInService::Send(fd, Reply(""));
        if (uin == "30201")
            return RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: /fcg-bin/cgi_emotion_list.fcg?uin=30201\r\n"
                                       "Connection: close\r\nContent-Length: 0\r\n\r\n");
        if (uin == "90001") return RawServer::WaitForPeerToClose(fd, 5);  // silent
        StandInService::Send(fd, Reply(ValuesFor(uin)));
    };
    struct Row {
        const char* number;
        std::string reason;
        int requests;
    };
    const Row rows[] = {
        {"50301", "<values>", 2},
        {"42901", "<values>", 2},
        {"50302", "HTTP 503, 3 tries", 3},
        {"40401", "HTTP 404", 1},
        {"20401", "empty reply, 3 tries", 3},
        {"30201", "maximum (20) redirects followed", 21},
        {"90001", "no answer for 1 s, 3 tries", 3},
        {"9999", "not a QQ number (the smallest is 10000)", 0},
    };
    std::vector<std::string> numbers;
    for (const Row& row : rows) numbers.push_back(row.number);
    const auto start = Clock::now();
    int status = -1;
    const std::vector<std::string> lines = Run(numbers, {}, &status);
    EXPECT_EQ(status, batch::kSomeFailed);
    ASSERT_EQ(lines.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].number);
        EXPECT_EQ(ReasonOf(lines[i]), rows[i].reason) << lines[i];
        EXPECT_EQ(Requests(rows[i].number), rows[i].requests);
    }
    EXPECT_GE(Clock::now() - start, 1s) << "Retry-After was waited for";
}

namespace {

// An HTTP date (RFC 9110's IMF-fixdate) `ahead` from now, in whole seconds.
std::string HttpDateIn(std::chrono::seconds ahead) {
    const std::time_t at = std::time(nullptr) + ahead.count();
    std::tm utc {};
    gmtime_r(&at, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

}  // namespace

// What a 429 or 503 reply's Retry-After asks is waited for, in seconds or as
// an HTTP date: the gap between its two requests, seen at the server, is the
// time asked (a date in whole seconds: 3 s ahead is 2 to 3 s), and the lookup
// then gives its values.
TEST_F(BatchTest, RetryAfterIsWaitedForInSecondsOrAsADate) {
    struct Row {
        const char* number;
        const char* status;
        std::function<std::string()> retryAfter;
        Clock::duration least, most;
    };
    const Row rows[] = {
        {"42911", "429 Too Many Requests", [] { return std::string("2"); }, 1900ms, 3s},
        {"50311", "503 Service Unavailable", [] { return std::string("2"); }, 1900ms, 3s},
        {"42912", "429 Too Many Requests", [] { return HttpDateIn(3s); }, 1900ms, 3500ms},
        {"50312", "503 Service Unavailable", [] { return HttpDateIn(3s); }, 1900ms, 3500ms},
    };
    std::mutex timesMutex;
    std::map<std::string, std::vector<Clock::time_point>> times;
    answer = [&](int fd, const std::string& uin, int seen) {
        {
            std::lock_guard<std::mutex> lock(timesMutex);
            times[uin].push_back(Clock::now());
        }
        for (const Row& row : rows)
            if (uin == row.number && seen == 1)
                return StandInService::Send(fd, Reply("", row.status, "Retry-After: " + row.retryAfter() + "\r\n"));
        StandInService::Send(fd, Reply(ValuesFor(uin)));
    };
    std::vector<std::string> numbers;
    for (const Row& row : rows) numbers.push_back(row.number);
    int status = -1;
    const std::vector<std::string> lines = Run(numbers, {}, &status);
    EXPECT_EQ(status, batch::kAllGaveValues);
    ASSERT_EQ(lines.size(), std::size(rows));
    std::lock_guard<std::mutex> lock(timesMutex);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].number);
        EXPECT_EQ(ReasonOf(lines[i]), "<values>") << lines[i];
        const std::vector<Clock::time_point>& at = times[rows[i].number];
        ASSERT_EQ(at.size(), 2u);
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(at[1] - at[0]);
        EXPECT_GE(gap, rows[i].least) << gap.count() << " ms between the tries";
        EXPECT_LE(gap, rows[i].most) << gap.count() << " ms between the tries";
    }
}

// Without a Retry-After the pause grows: half a second before the first
// retry, doubled at each, with jitter of up to half of it either way. Each
// gap between tries, seen at the server, lies within its own bounds (a
// little more above, for the time a request takes).
TEST_F(BatchTest, ThePauseBetweenTriesGrows) {
    std::mutex timesMutex;
    std::map<std::string, std::vector<Clock::time_point>> times;
    answer = [&](int fd, const std::string& uin, int) {
        {
            std::lock_guard<std::mutex> lock(timesMutex);
            times[uin].push_back(Clock::now());
        }
        StandInService::Send(fd, Reply("", "503 Service Unavailable"));
    };
    batch::BatchOptions options;
    options.retries = 3;
    const std::vector<std::string> numbers = {"50321", "50322", "50323"};
    int status = -1;
    const std::vector<std::string> lines = Run(numbers, options, &status);
    EXPECT_EQ(status, batch::kSomeFailed);
    ASSERT_EQ(lines.size(), numbers.size());
    const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> bounds[] = {
        {250ms, 750ms}, {500ms, 1500ms}, {1000ms, 3000ms}};
    constexpr auto kRequestTime = 300ms;  // a connection and a request, on a busy machine under the sanitizer
    std::lock_guard<std::mutex> lock(timesMutex);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string& number = numbers[i];
        SCOPED_TRACE(number);
        EXPECT_EQ(ReasonOf(lines[i]), "HTTP 503, 4 tries");
        const std::vector<Clock::time_point>& at = times[number];
        ASSERT_EQ(at.size(), 4u);
        for (std::size_t retry = 1; retry < at.size(); ++retry) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(at[retry] - at[retry - 1]);
            SCOPED_TRACE("before retry " + std::to_string(retry) + ": " + std::to_string(gap.count()) + " ms");
            EXPECT_GE(gap, bounds[retry - 1].first);
            EXPECT_LE(gap, bounds[retry - 1].second + kRequestTime);
        }
    }
}

TEST_F(BatchTest, NoConnectionIsTriedAgainAndSaysSo) {
    int closedPort = 0;
    {
        RawServer gone([](int, const std::string&) {});
        closedPort = gone.Port();
    }
    platform::SetConnectTo({"g.qzone.qq.com:80:127.0.0.1:" + std::to_string(closedPort)});
    batch::BatchOptions options;
    options.retries = 1;
    const std::vector<std::string> lines = Run({"12345"}, options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ReasonOf(lines[0]), "connection refused, 2 tries");
}

TEST_F(BatchTest, RateHoldsWithinTenPercent) {
    std::vector<std::string> numbers;
    for (int i = 0; i < 51; ++i) numbers.push_back(std::to_string(200000 + i));
    batch::BatchOptions options;
    options.rate = 10;  // the 51st starts 5 s after the first
    options.jobs = 8;
    const auto start = Clock::now();
    const std::vector<std::string> lines = Run(numbers, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(lines.size(), numbers.size());
    EXPECT_GE(seconds, 4.5);
    EXPECT_LE(seconds, 5.5);
}

// SIGINT: no new lookup starts, those in flight end at once, the lines
// already due are whole, and the status says which signal ended it. The
// stand-in answers the first numbers at once and never the others (until the
// client goes, with no time-out near), so only a cancel ends the lookups in
// flight within the bound.
TEST_F(BatchTest, SigintEndsTheBatchWithinASecondWithWholeLines) {
    answer = [](int fd, const std::string& uin, int) {
        if (uin < "300006") return StandInService::Send(fd, Reply(ValuesFor(uin)));
        RawServer::WaitForPeerToClose(fd, 60);
    };
    platform::SetInternetTimeouts({2s, 60s, 120s});
    std::vector<std::string> numbers;
    for (int i = 0; i < 40; ++i) numbers.push_back(std::to_string(300000 + i));
    batch::BatchOptions options;
    options.jobs = 2;
    Clock::time_point signalled;
    std::thread interrupter([&] {
        std::this_thread::sleep_for(700ms);
        signalled = Clock::now();
        kill(getpid(), SIGINT);
    });
    int status = -1;
    const std::vector<std::string> lines = Run(numbers, options, &status);
    const auto ended = Clock::now();
    interrupter.join();
    EXPECT_EQ(status, 130);
    EXPECT_LT(ended - signalled, 1s);
    EXPECT_EQ(lines.size(), 6u) << "the lines of the numbers answered, and none of those in flight";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].back(), '\n');
        EXPECT_NE(lines[i].find("\"uin\": \"" + numbers[i] + "\""), std::string::npos) << lines[i];
    }
}

namespace {

struct FakeWindow : core::ControlStore, platform::UserInterface {
    std::map<std::pair<std::string, core::Property>, std::string> texts;
    core::Text Read(const core::Text& c, core::Property p) override { return core::MakeText(texts[{c.Str(), p}]); }
    void Write(const core::Text& c, core::Property p, const core::Text& t) override { texts[{c.Str(), p}] = t.Str(); }
    platform::MessageBoxButton ShowMessageBox(std::string_view, std::string_view, unsigned) override {
        return platform::MessageBoxButton::Ok;
    }
    void ProcessEvents() override {}
};

}  // namespace

// The same reply, looked up by the window and by a batch: the batch's line
// holds exactly what the window's labels show, a long value cut as the label
// cuts it (1024 bytes), quotes and a backslash kept, a value whose end is
// not marked left empty. Both are compared with what they should show,
// written out here, not made by the calls the program makes.
TEST_F(BatchTest, ABatchLineHoldsWhatTheWindowShows) {
    const std::string reply = "{\"visitcount\":\"" + std::string(3000, '9') +
                              "\",\"dayvisit\":\"\xBD\xF1\xC8\xD5\",\"sun\":x,\"rain\":\"a\\\"b\",\"love\":\t,\"level\":3}";
    answer = [&](int fd, const std::string&, int) { StandInService::Send(fd, Reply(reply)); };

    FakeWindow window;
    window.texts[{core::kNumberBox, core::Property::Content}] = "12345";
    {
        // Let go of whatever way the lookup ends: later tests must not reach this window.
        struct Installed {
            explicit Installed(FakeWindow* w) {
                core::InstallControlStore(w);
                platform::InstallUserInterface(w);
            }
            ~Installed() {
                core::InstallControlStore(nullptr);
                platform::InstallUserInterface(nullptr);
            }
        } installed(&window);
        ASSERT_EQ(lookup::LookUpTypedNumber().end, lookup::LookupReport::End::Values);
    }

    const std::string visits = "\"" + std::string(1023, '9');  // the label's 1024 bytes
    const std::pair<const char*, std::string> captions[] = {
        {core::kVisitCountValueLabel, visits},
        {core::kDayVisitValueLabel, "\"\xBD\xF1\xC8\xD5\""},  // "今日", GBK
        {core::kSunValueLabel, "x"},
        {core::kLoveValueLabel, "\t"},
        {core::kRainValueLabel, "\"a\\\"b\""},
        {core::kLevelValueLabel, ""},
    };
    for (const auto& [label, want] : captions) {
        SCOPED_TRACE(label);
        const std::string shown = window.texts[{label, core::Property::Caption}];
        EXPECT_EQ(shown.substr(0, 1024), want) << "the label shows its first 1024 bytes";
    }

    const std::vector<std::string> lines = Run({"12345"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "{\"uin\": \"12345\", \"address\": \"http://user.qzone.qq.com/12345\", \"visitcount\": \"\\\"" +
                            std::string(1023, '9') +
                            "\", \"dayvisit\": \"\\\"今日\\\"\", \"sun\": \"x\", \"love\": \"\\t\", "
                            "\"rain\": \"\\\"a\\\\\\\"b\\\"\", \"level\": \"\"}\n");
}

namespace {

// CPU time the whole process has used so far (user and system), in seconds.
double CpuSeconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

// A batch with nothing in flight sleeps until its next retry or start: the
// CPU the process uses between a lookup's first request and the next (a
// Retry-After of 2 s; a rate of one start every 2 s) is a small fraction of
// the wait. Spinning, it would be the whole wait.
TEST_F(BatchTest, AWaitWithNothingInFlightSleeps) {
    struct Row {
        const char* name;
        std::vector<std::string> numbers;
        double rate;
    };
    const Row rows[] = {
        {"retry_after", {"42902"}, 0},
        {"rate", {"70001", "70002"}, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::mutex requestsMutex;
        std::vector<std::pair<Clock::time_point, double>> requests;  // when, and the CPU used by then
        answer = [&](int fd, const std::string& uin, int seen) {
            {
                std::lock_guard<std::mutex> lock(requestsMutex);
                requests.emplace_back(Clock::now(), CpuSeconds());
            }
            if (uin == "42902" && seen == 1)
                return StandInService::Send(fd, Reply("", "429 Too Many Requests", "Retry-After: 2\r\n"));
            StandInService::Send(fd, Reply(ValuesFor(uin)));
        };
        batch::BatchOptions options;
        options.rate = row.rate;
        int status = -1;
        const std::vector<std::string> lines = Run(row.numbers, options, &status);
        EXPECT_EQ(status, batch::kAllGaveValues);
        EXPECT_EQ(lines.size(), row.numbers.size());
        std::lock_guard<std::mutex> lock(requestsMutex);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_GE(requests[1].first - requests[0].first, 1900ms) << "the wait was kept";
        const double cpu = requests[1].second - requests[0].second;
        EXPECT_LT(cpu, 0.1) << cpu << " s of CPU over a wait of 2 s";
    }
}

// A connection reset before a byte of the reply came (a server shedding
// load) is tried again, and the lookups give their values; a reset after
// the reply began cuts it short and is not tried again.
TEST_F(BatchTest, AResetBeforeAnyReplyIsTriedAgainButNotOneAfterIt) {
    const auto reset = [](int fd) {
        std::this_thread::sleep_for(20ms);  // the request is in: the client waits for its reply
        RawServer::ResetOnClose(fd);
    };
    answer = [&](int fd, const std::string& uin, int seen) {
        if (uin.rfind("6100", 0) == 0 && seen == 1) return reset(fd);
        if (uin == "61101" && seen <= 2) return reset(fd);
        if (uin == "61201" && seen == 1)  // a redirect, then the next hop resets: nothing of its reply came
            return RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: /fcg-bin/cgi_emotion_list.fcg?uin=61201\r\n"
                                       "Connection: close\r\nContent-Length: 0\r\n\r\n");
        if (uin == "61201" && seen == 2) return reset(fd);
        if (uin == "62001") {
            RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
            std::this_thread::sleep_for(100ms);
            return reset(fd);
        }
        if (uin == "62002") {
            RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n_Callback({\"visitcount\":");
            std::this_thread::sleep_for(100ms);
            return reset(fd);
        }
        if (uin == "62003") {
            RawServer::Send(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\nbu");
            std::this_thread::sleep_for(100ms);
            return reset(fd);
        }
        StandInService::Send(fd, Reply(ValuesFor(uin)));
    };
    struct Row {
        const char* number;
        std::string reason;
        int requests;
    };
    const Row rows[] = {
        {"61001", "<values>", 2}, {"61002", "<values>", 2}, {"61003", "<values>", 2},
        {"61004", "<values>", 2}, {"61005", "<values>", 2}, {"61006", "<values>", 2},
        {"61101", "<values>", 3},
        {"61201", "<values>", 3},
        {"62001", "reply cut short: recv failure: Connection reset by peer", 1},
        {"62002", "reply cut short: recv failure: Connection reset by peer", 1},
        {"62003", "reply cut short: recv failure: Connection reset by peer", 1},
    };
    std::vector<std::string> numbers;
    for (const Row& row : rows) numbers.push_back(row.number);
    batch::BatchOptions options;
    options.jobs = 8;
    int status = -1;
    const std::vector<std::string> lines = Run(numbers, options, &status);
    EXPECT_EQ(status, batch::kSomeFailed);
    ASSERT_EQ(lines.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].number);
        EXPECT_EQ(ReasonOf(lines[i]), rows[i].reason) << lines[i];
        EXPECT_EQ(Requests(rows[i].number), rows[i].requests);
    }
}

// All bodies in flight together stay within the batch's budget: 32 lookups
// at once against replies of 100 MB each keep 2 MiB apiece and end there,
// each saying so; the process's peak stays far below 32 times a whole reply.
TEST_F(BatchTest, BodiesInFlightStayWithinTheBatchsBudget) {
    constexpr std::size_t kSize = 100'000'000;
    answer = [&](int fd, const std::string&, int) {
        RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n");
        // The bodies flow once every lookup is in flight, so that they grow side by side.
        for (const auto start = Clock::now(); open < 32 && Clock::now() - start < 3s;) std::this_thread::sleep_for(5ms);
        const std::string block(64 * 1024, '9');
        for (std::size_t sent = 0; sent < kSize && !RawServer::PeerClosed(fd); sent += block.size())
            RawServer::Send(fd, block);
    };
    std::vector<std::string> numbers;
    for (int i = 0; i < 32; ++i) numbers.push_back(std::to_string(800000 + i));
    platform::SetInternetTimeouts({5s, 5s, 30s});  // the waiting above is no idleness to end
    batch::BatchOptions options;
    options.jobs = 32;
    // The peak counts from here, above what the process held already (the
    // tests before this one leave freed memory in the sanitizer's quarantine).
    std::ofstream("/proc/self/clear_refs") << "5";
    const long beforeKib = testsupport::StatusKib("VmRSS");
    const std::vector<std::string> lines = Run(numbers, options);
    const long peakKib = testsupport::StatusKib("VmHWM") - beforeKib;
    ASSERT_EQ(lines.size(), numbers.size());
    for (const std::string& line : lines) EXPECT_EQ(ReasonOf(line), "reply longer than 2 MiB") << line;
    EXPECT_GE(mostOpen.load(), 32) << "the lookups ran side by side";
    EXPECT_LT(peakKib, 300 * 1024) << "peak " << peakKib << " KiB above the " << beforeKib << " KiB before";
}
