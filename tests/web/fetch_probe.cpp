// One fetch as the program makes it, in a process of its own: GIO reads the
// desktop's proxy setting once a process, so a test that gives the desktop a
// setting runs the fetch here, with the environment it chose.
//   fetch_probe page|parallel ADDRESS
// prints the failure's code, its reason and the body, a line each.

#include <chrono>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "platform/internet/internet.h"
#include "web/fetch_page.h"
#include "web/parallel_fetch.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc != 3) return 2;
    platform::SetInternetTimeouts({3000ms, 3000ms, 10000ms});
    const std::string mode = argv[1];
    const core::Text address(argv[2]);
    web::FetchedText fetched;
    if (mode == "page") {
        fetched = web::FetchPageTextWithOutcome(address);
    } else {
        web::ParallelFetch fetch;
        fetch.Start(1, address);
        for (bool done = false; !done;)
            for (web::ParallelFetch::Done& d : fetch.Turn(100ms)) {
                fetched = std::move(d.fetched);
                done = true;
            }
    }
    const web::Failure failure = fetched.outcome.Why();
    std::printf("%s\n%s\n%s\n", failure.code.c_str(), failure.reason.c_str(), std::string(fetched.text.View()).c_str());
    return 0;
}
