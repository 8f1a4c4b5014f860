// A stand-in for the zone's statistics service for the batch benchmark: every
// request is answered after a fixed delay with a reply of values, on
// connections kept alive, from a pool of threads.
// usage: stand_in_service PORT DELAY_MS   (prints "ready" once it listens)

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
    httplib::Server http;
    http.new_task_queue = [] { return new httplib::ThreadPool(64); };
    http.Get("/fcg-bin/cgi_emotion_list.fcg", [&](const httplib::Request& request, httplib::Response& response) {
        std::this_thread::sleep_for(delay);
        const std::string uin = request.get_param_value("uin");
        response.set_content("_Callback({\"visitcount\":" + uin +
                                 ",\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});",
                             "text/plain");
    });
    if (!http.bind_to_port("127.0.0.1", port)) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    http.listen_after_bind();
}
