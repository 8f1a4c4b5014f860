// A block that cannot be had ends the program with the fatal report for the
// size asked for and exit code -1 (255), whichever routine asked: the value
// types, the text primitives, the code-page conversions and any other C++
// allocation. Each case runs in a child process whose address space is
// bounded just above what it holds.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "core/text_ops.h"
#include "tests/support/proc_status.h"
#include "tests/support/raw_server.h"
#include "web/code_pages.h"
#include "web/fetch_page.h"

using core::Text;

namespace {

// From here on, the process may map only `extra` more bytes than it has.
void LimitAddressSpace(std::size_t extra) {
    const unsigned long long kib = static_cast<unsigned long long>(testsupport::StatusKib("VmSize"));
    const rlimit limit{kib * 1024 + extra, kib * 1024 + extra};
    setrlimit(RLIMIT_AS, &limit);
}

std::vector<char> g_kept;

std::string Report(const char* size) { return std::string("\xB7\xD6\xC5\xE4 ") + size + " \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC"; }  // 分配  ·  字节内存失败

}  // namespace

TEST(AllocationFailure, EndsWithTheFatalReportForItsSize) {
    const Text big(std::string(64 << 20, 'a'));  // made before the bound
    const Text big5(std::string(32 << 20, '\xA4'));
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string report;
    };
    const Case cases[] = {
        {"ConcatText", [&] { core::ConcatText(big, big, big); }, Report("201326593")},
        {"ConcatBytes", [&] { core::ConcatBytes(big, big, big); }, Report("201326593")},
        {"ReplaceSubtext", [&] { core::ReplaceSubtext(big, "a", "bbbb"); }, Report("[0-9]+")},
        {"BlankText", [] { core::BlankText(INT_MAX); }, Report("2147483648")},
        {"BlankBytes", [] { core::BlankBytes(INT_MAX); }, Report("2147483648")},
        {"Big5ToGbk", [&] { web::Big5ToGbk(big5); }, Report("[0-9]+")},
        {"TraditionalToSimplified", [&] { web::TraditionalToSimplified(big); }, Report("67108865")},
        // Kept in a variable that outlives the call, so that no compiler leaves the allocation out.
        {"any_container", [] { g_kept.resize(std::size_t(1) << 31); }, Report("2147483648")},
        {"beyond_an_int", [] { g_kept.resize(std::size_t(1) << 40); }, Report("1099511627776")},
        // The body of a reply that claims 256 MiB is set aside when it begins.
        {"reply_that_claims_256_MiB",
         [] {
             testsupport::RawServer server([](int fd, const std::string&) {
                 testsupport::RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\nx");
                 testsupport::RawServer::WaitForPeerToClose(fd, 5);
             });
             web::FetchPage(Text(server.Url("/")));
         },
         Report("268435457")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                LimitAddressSpace(32 << 20);
                c.run();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(255), c.report);
    }
}
