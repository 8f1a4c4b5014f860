#include "web/url.h"

#include <gtest/gtest.h>

using core::Text;
using namespace web;

TEST(Url, Table) {
    const std::string longPort = "http://h:" + std::string(400, '8') + "/";
    struct Case { const char* name; const char* address; const char* host; const char* path; int port; };
    const Case cases[] = {
        {"capitals_and_query", "http://Www.Example.COM/A/b?Q=1", "www.example.com", "/A/b?Q=1", 80},
        {"no_path", "http://host.cn", "host.cn", "/", 80},
        {"port_and_path", "http://host:8080/x", "host:8080", "/x", 8080},
        {"port_no_scheme", "host:81/x", "host:81", "/x", 81},
        {"port_no_path", "http://host:82", "host:82", "/", 82},
        {"https_gives_port_0", "https://host:8443/x", "host:8443", "/x", 0},
        {"https_no_port", "https://host/x", "host", "/x", 0},
        {"scheme_in_capitals", "HTTP://Host:83/x", "http:", "//Host:83/x", 83},
        {"user_information", "http://User:9pw@host/x", "user:9pw@host", "/x", 9},
        {"user_information_no_number", "http://user:pw@host/x", "user:pw@host", "/x", 0},
        {"query_without_slash", "http://host?u=http://a", "host?u=a", "//host?u=http://a", 0},
        {"host_inside_scheme", "http://http/x", "http", "//http/x", 80},
        {"colon_then_nothing", "http://host:/x", "host:", "/x", 0},
        {"colon_at_end", "host:", "host:", "/", 0},
        {"colon_in_path", "http://host/a:1", "host", "/a:1", 80},
        {"empty", "", "", "/", 80},
        {"leading_slash", "/a/b", "", "/a/b", 80},
        {"huge_port", "http://h:99999999999/", "h:99999999999", "/", -2147483647 - 1},
        // Numbers no double holds are no port either, not port 80.
        {"port_beyond_a_double", "http://h:1e999/", "h:1e999", "/", -2147483647 - 1},
        {"port_of_400_digits", longPort.c_str(), nullptr, "/", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.host) {
            EXPECT_EQ(UrlHost(c.address), Text(c.host));
        }
        EXPECT_EQ(UrlPath(c.address), Text(c.path));
        EXPECT_EQ(UrlPort(c.address), c.port);
    }
    EXPECT_EQ(UrlPath(Text()), Text("/"));
}
