// zibbo-fake-youtube: the video host's fake services for a run by hand, on
// 127.0.0.1 and the port of the example configuration ("youtube" there).
//   zibbo-fake-youtube [PORT] [--approve]
// --approve answers the sign-in page with the redirect at once (a headless
// run cannot press Allow). Every request is printed (method and path only).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/FakeYouTubeServices.h"

int main(int argc, char** argv) {
    int port = 8406;
    zbtest::FakeYouTubeServices fake;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--approve") fake.autoApprove = true;
        else port = std::atoi(a.c_str());
    }
    fake.server.port = port;
    fake.server.server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::printf("%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        std::fflush(stdout);
    });
    std::printf("fake YouTube services on http://127.0.0.1:%d%s\n", port, fake.autoApprove ? " (auto-approve)" : "");
    std::fflush(stdout);
    if (!fake.server.server.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
