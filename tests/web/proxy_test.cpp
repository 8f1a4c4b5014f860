// The proxy the user set, on each road a fetch takes (FetchPage, and the
// batch's ParallelFetch), through a real proxy (tinyproxy) to a stand-in
// service, both on 127.0.0.1; the failures a proxy brings, each with its own
// reason and code, and never a password in what is shown.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "platform/internet/internet.h"
#include "platform/internet/user_proxy.h"
#include "tests/support/desktop_session.h"
#include "tests/support/raw_server.h"
#include "tests/support/tiny_proxy.h"
#include "web/fetch_page.h"
#include "web/parallel_fetch.h"

using core::Text;
using testsupport::RawServer;
using testsupport::TinyProxy;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The proxy variables of the test's process: none while a test runs unless
// it sets them, put back as they were however it ends.
class ProxyVariables {
public:
    ProxyVariables() {
        for (const char* name : kProxyVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~ProxyVariables() {
        for (const auto& [name, value] : m_saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    ProxyVariables(const ProxyVariables&) = delete;
    ProxyVariables& operator=(const ProxyVariables&) = delete;
    void Clear() {
        for (const char* name : kProxyVariables) unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

enum class Road { Page, Parallel };
struct RoadRow {
    const char* name;
    Road road;
};
constexpr RoadRow kRoads[] = {{"fetch_page", Road::Page}, {"parallel_fetch", Road::Parallel}};

web::FetchedText Fetch(Road road, const std::string& url) {
    if (road == Road::Page) return web::FetchPageTextWithOutcome(Text(url));
    web::ParallelFetch fetch;
    fetch.Start(7, Text(url));
    for (int turns = 0; turns < 1000; ++turns)
        for (web::ParallelFetch::Done& done : fetch.Turn(50ms)) return std::move(done.fetched);
    return {};
}

std::string Reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The stand-in's answer: "hello", or the status a path asks for ("/status/503").
void Answer(int fd, const std::string& request) {
    const std::size_t at = request.find("/status/");
    if (at != std::string::npos && at < request.find("\r\n")) {
        RawServer::Send(fd, "HTTP/1.1 " + request.substr(at + 8, 3) + " No\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    RawServer::Send(fd, Reply("hello"));
}

class ProxyTest : public ::testing::Test {
protected:
    ProxyVariables variables;
    RawServer zone{Answer};
    platform::InternetTimeouts previous;
    int serial = 0;
    void SetUp() override { previous = platform::SetInternetTimeouts({3000ms, 3000ms, 10000ms}); }
    void TearDown() override { platform::SetInternetTimeouts(previous); }

    // An address of the stand-in never asked before, so that a proxy's log counts it alone.
    std::string FreshUrl(const std::string& path = "/s") { return zone.Url(path + "?n=" + std::to_string(++serial)); }
    // The last request the stand-in received came through tinyproxy (it says so in Via).
    bool LastCameThroughTheProxy() const {
        const std::vector<std::string> requests = zone.Requests();
        return !requests.empty() && requests.back().find("tinyproxy") != std::string::npos;
    }
};

}  // namespace

TEST(UserProxy, NoProxyListsMatchAsCurlReadsThem) {
    struct Case { const char* name; const char* host; const char* list; bool bypassed; };
    const Case cases[] = {
        {"star_alone", "g.qzone.qq.com", "*", true},
        {"exact_name", "g.qzone.qq.com", "g.qzone.qq.com", true},
        {"parent_domain", "g.qzone.qq.com", "qq.com", true},
        {"parent_with_dot", "g.qzone.qq.com", ".qq.com", true},
        {"other_case", "G.QZone.QQ.com", "qzone.qq.COM", true},
        {"final_dot", "g.qzone.qq.com.", "qq.com.", true},
        {"not_a_label_boundary", "g.qzone.qq.com", "q.com", false},
        {"longer_than_host", "qq.com", "g.qzone.qq.com", false},
        {"among_others", "g.qzone.qq.com", "localhost, example.test ,qq.com", true},
        {"spaces_between", "g.qzone.qq.com", "localhost qq.com", true},
        {"none_matches", "g.qzone.qq.com", "localhost,example.test", false},
        {"star_among_others", "g.qzone.qq.com", "localhost,*", false},
        {"empty_list", "g.qzone.qq.com", "", false},
        {"ipv4_exact", "127.0.0.1", "127.0.0.1", true},
        {"ipv4_other", "127.0.0.2", "127.0.0.1", false},
        {"ipv4_range", "127.3.2.1", "127.0.0.0/8", true},
        {"ipv4_outside_range", "128.0.0.1", "127.0.0.0/8", false},
        {"ipv4_odd_range", "10.0.0.130", "10.0.0.128/25", true},
        {"ipv4_by_name_list", "127.0.0.1", "localhost", false},
        {"ipv6_exact", "[::1]", "::1", true},
        {"ipv6_range", "fd00::5", "fd00::/8", true},
        {"ipv6_outside", "fe80::1", "fd00::/8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ProxyBypassed(c.host, c.list), c.bypassed);
    }
}

TEST(UserProxy, AnAddressShownLosesItsCredentials) {
    struct Case { const char* name; const char* proxy; const char* shown; };
    const Case cases[] = {
        {"user_and_password", "http://zuser:s3cret@127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"user_only", "http://zuser@proxy.test:8080/", "http://proxy.test:8080/"},
        {"at_in_password", "http://zuser:a@b@127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"without_scheme", "zuser:s3cret@127.0.0.1:3128", "127.0.0.1:3128"},
        {"none", "socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080"},
        {"at_after_the_host", "http://127.0.0.1:3128/a@b", "http://127.0.0.1:3128/a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::WithoutCredentials(c.proxy), c.shown);
    }
}

// http_proxy (small letters only, as curl reads it), all_proxy and no_proxy,
// on both roads: the request reaches the stand-in through tinyproxy (its log
// and the Via header say so), and no_proxy sends it straight there.
TEST_F(ProxyTest, TheEnvironmentsProxyCarriesEveryRoad) {
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Running()) << "tinyproxy (scripts/install-deps.sh test)";
    const std::string proxyUrl = "http://" + proxy.HostPort();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> set;
        bool throughProxy;
    };
    const Case cases[] = {
        {"http_proxy", {{"http_proxy", proxyUrl}}, true},
        {"all_proxy", {{"all_proxy", proxyUrl}}, true},
        {"all_proxy_in_capitals", {{"ALL_PROXY", proxyUrl}}, true},
        {"http_proxy_before_all_proxy", {{"http_proxy", proxyUrl}, {"all_proxy", "http://127.0.0.1:9"}}, true},
        {"http_proxy_in_capitals_is_not_read", {{"HTTP_PROXY", proxyUrl}}, false},
        {"https_proxy_is_not_for_http", {{"https_proxy", proxyUrl}}, false},
        {"no_proxy_names_the_host", {{"http_proxy", proxyUrl}, {"no_proxy", "localhost,127.0.0.1"}}, false},
        {"no_proxy_in_capitals", {{"http_proxy", proxyUrl}, {"NO_PROXY", "127.0.0.0/8"}}, false},
        {"no_proxy_names_others", {{"http_proxy", proxyUrl}, {"no_proxy", "localhost,qq.com"}}, true},
    };
    for (const RoadRow& road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + "/" + c.name);
            variables.Clear();
            for (const auto& [name, value] : c.set) setenv(name, value.c_str(), 1);
            const std::string url = FreshUrl();
            const web::FetchedText fetched = Fetch(road.road, url);
            EXPECT_EQ(fetched.text.View(), "hello") << fetched.outcome.Reason();
            EXPECT_EQ(proxy.RequestsFor(url), c.throughProxy ? 1 : 0) << proxy.Log();
            EXPECT_EQ(LastCameThroughTheProxy(), c.throughProxy);
            EXPECT_EQ(fetched.outcome.request.proxy, c.throughProxy ? proxyUrl : "");
        }
    }
}

// The window's hidden browser box fetches its page with a BackgroundTransfer:
// the same road, through the same proxy, and no_proxy the same.
TEST_F(ProxyTest, TheBrowserBoxsPageTakesTheSameRoad) {
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Running());
    setenv("http_proxy", ("http://" + proxy.HostPort()).c_str(), 1);
    for (const bool bypassed : {false, true}) {
        SCOPED_TRACE(bypassed ? "no_proxy" : "through");
        if (bypassed) setenv("no_proxy", "127.0.0.1", 1);
        const std::string url = FreshUrl("/page");
        platform::BackgroundTransfer page(url, web::kUserAgent, 1 << 20);
        const auto start = std::chrono::steady_clock::now();
        while (!page.Advance() && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(page.Succeeded());
        EXPECT_EQ(page.TakeBody(), "hello");
        EXPECT_EQ(proxy.RequestsFor(url), bypassed ? 0 : 1) << proxy.Log();
        EXPECT_EQ(LastCameThroughTheProxy(), !bypassed);
    }
}

// A proxy the caller of the fetch routine names is used as it says, whatever
// the environment says; with no proxy set anywhere the request goes straight
// to the server, in origin form, as it always went.
TEST_F(ProxyTest, ANamedProxyWinsAndNoneSetChangesNothing) {
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Running());
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(TinyProxy::UnusedPort())).c_str(), 1);
    const std::string url = FreshUrl();
    EXPECT_EQ(web::FetchPage(Text(url), {}, Text(proxy.HostPort())).View(), "hello");
    EXPECT_EQ(proxy.RequestsFor(url), 1);

    variables.Clear();
    for (const RoadRow& road : kRoads) {
        SCOPED_TRACE(road.name);
        const std::string direct = FreshUrl("/direct");
        const web::FetchedText fetched = Fetch(road.road, direct);
        EXPECT_EQ(fetched.text.View(), "hello");
        ASSERT_FALSE(zone.Requests().empty());
        const std::string request = zone.Requests().back();
        EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + direct.substr(direct.find("/direct")) + " HTTP/1.1");
        EXPECT_EQ(request.find("Proxy"), std::string::npos) << request;
        EXPECT_EQ(request.find("Via:"), std::string::npos) << request;
        EXPECT_EQ(fetched.outcome.request.proxy, "");
    }
}

// What a proxy in the way can bring, on both roads: each its own reason and
// code, not the zone's; a password in the proxy's address shows nowhere.
TEST_F(ProxyTest, AProxysFailuresAreItsOwnAndShowNoPassword) {
    TinyProxy open;
    TinyProxy guarded("zuser", "zpass");
    ASSERT_TRUE(open.Running() && guarded.Running());
    const std::string dead = "127.0.0.1:" + std::to_string(TinyProxy::UnusedPort());
    struct Case {
        const char* name;
        std::string httpProxy;
        const char* path;
        const char* reason;
        const char* code;
    };
    const Case cases[] = {
        {"refused", "http://" + dead, "/s", "proxy refused", "proxy-refused"},
        {"refused_with_a_password", "http://zuser:s3cret-dead@" + dead, "/s", "proxy refused", "proxy-refused"},
        {"asks_for_a_password", "http://" + guarded.HostPort(), "/s", "proxy asks for a password", "proxy-auth"},
        {"wrong_password", "http://zuser:s3cret-wrong@" + guarded.HostPort(), "/s", "HTTP 401", "http-401"},
        {"right_password", "http://zuser:zpass@" + guarded.HostPort(), "/s", "", ""},
        {"the_zones_own_failure", "http://" + open.HostPort(), "/status/503", "HTTP 503", "http-503"},
        {"a_direct_407_is_the_zones", "", "/status/407", "HTTP 407", "http-407"},
    };
    for (const RoadRow& road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + "/" + c.name);
            variables.Clear();
            if (!c.httpProxy.empty()) setenv("http_proxy", c.httpProxy.c_str(), 1);
            const web::FetchedText fetched = Fetch(road.road, FreshUrl(c.path));
            const web::Failure failure = fetched.outcome.Why();
            EXPECT_EQ(failure.reason, c.reason);
            EXPECT_EQ(failure.code, c.code);
            EXPECT_EQ(failure.reason.find("s3cret"), std::string::npos);
            EXPECT_EQ(fetched.outcome.request.proxy.find("s3cret"), std::string::npos);
            EXPECT_EQ(fetched.outcome.request.error.find("s3cret"), std::string::npos) << fetched.outcome.request.error;
        }
    }
}

namespace {

// The probe's lines (code, reason, body) and everything it wrote, run with
// only the environment given (and PATH).
struct Probed {
    std::string code, reason, body, all;
};

Probed Probe(const std::string& prefix, const std::vector<std::string>& environment, const char* mode,
             const std::string& url) {
    std::string command = prefix + "env -i PATH=/usr/bin:/bin";
    for (const std::string& e : environment) command += " '" + e + "'";
    command += std::string(" " FETCH_PROBE " ") + mode + " '" + url + "' 2>&1";
    Probed probed;
    probed.all = testsupport::Capture(command);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t eol; (eol = probed.all.find('\n', from)) != std::string::npos; from = eol + 1)
        lines.push_back(probed.all.substr(from, eol - from));
    if (lines.size() >= 3) {
        probed.code = lines[lines.size() - 3];
        probed.reason = lines[lines.size() - 2];
        probed.body = lines[lines.size() - 1];
    }
    return probed;
}

}  // namespace

// Without a proxy variable, the desktop's setting (GNOME's, read through GIO
// from GSettings, here a key file of the test's own) decides: its proxy
// carries both roads, its hosts to ignore and "none" go direct, and the
// environment, when it names a proxy or a host to reach directly, comes first.
TEST_F(ProxyTest, TheDesktopsSettingIsHonouredWhenTheEnvironmentSaysNothing) {
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Running());
    const fs::path home = fs::temp_directory_path() / ("ziventa-desktop-" + std::to_string(getpid()));
    fs::create_directories(home / "glib-2.0" / "settings");
    const auto desktop = [&](const std::string& mode, const std::string& ignore) {
        std::ofstream(home / "glib-2.0" / "settings" / "keyfile")
            << "[system/proxy]\nmode='" << mode << "'\nignore-hosts=" << ignore << "\n\n"
            << "[system/proxy/http]\nhost='127.0.0.1'\nport=" << proxy.Port() << "\n";
    };
    const std::vector<std::string> gnome = {"XDG_CURRENT_DESKTOP=GNOME", "GSETTINGS_BACKEND=keyfile",
                                            "XDG_CONFIG_HOME=" + home.string(), "HOME=" + home.string()};
    const std::string dead = "http://127.0.0.1:" + std::to_string(TinyProxy::UnusedPort());
    struct Case {
        const char* name;
        const char* mode;
        const char* ignore;
        std::vector<std::string> more;
        bool throughProxy;
        const char* code;
    };
    const Case cases[] = {
        {"manual", "manual", "@as []", {}, true, ""},
        {"host_ignored", "manual", "['localhost', '127.0.0.0/8']", {}, false, ""},
        {"none", "none", "@as []", {}, false, ""},
        {"no_proxy_first", "manual", "@as []", {"no_proxy=127.0.0.1"}, false, ""},
        {"http_proxy_first", "manual", "@as []", {"http_proxy=" + dead}, false, "proxy-refused"},
    };
    for (const RoadRow& road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + "/" + c.name);
            desktop(c.mode, c.ignore);
            std::vector<std::string> environment = gnome;
            environment.insert(environment.end(), c.more.begin(), c.more.end());
            const std::string url = FreshUrl();
            const Probed probed = Probe("", environment, road.road == Road::Page ? "page" : "parallel", url);
            EXPECT_EQ(probed.code, c.code) << probed.all;
            EXPECT_EQ(probed.body, *c.code ? "" : "hello") << probed.all;
            EXPECT_EQ(proxy.RequestsFor(url), c.throughProxy ? 1 : 0) << proxy.Log();
        }
    }
    fs::remove_all(home);
}

// A proxy whose name does not resolve: in a network namespace of its own with
// only the loopback device, so that the name's look-up reaches nothing.
TEST_F(ProxyTest, AProxyThatDoesNotResolveIsNotFound) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    for (const char* mode : {"page", "parallel"}) {
        SCOPED_TRACE(mode);
        const Probed probed = Probe("unshare --net sh -c 'ip link set lo up && exec \"$0\" \"$@\"' ",
                                    {"http_proxy=http://zuser:s3cret@proxy.invalid:3128"}, mode,
                                    "http://127.0.0.1:9/s");
        EXPECT_EQ(probed.code, "proxy-unresolvable") << probed.all;
        EXPECT_EQ(probed.reason, "proxy not found") << probed.all;
        EXPECT_EQ(probed.all.find("s3cret"), std::string::npos) << probed.all;
    }
}
