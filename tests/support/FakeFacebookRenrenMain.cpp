// zibbo-fake-facebook-renren: Facebook's Graph and Renren's fake services
// for a run by hand, on 127.0.0.1 and a port (default 8410, the example
// configuration's "facebook"; point "renren" at the same port to use both).
//   zibbo-fake-facebook-renren [PORT] [--approve]
// --approve answers both login pages with their redirect at once. Every
// request is printed (method and path only).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/FakeFacebookRenrenServices.h"

int main(int argc, char** argv) {
    int port = 8410;
    zbtest::FakeFacebookRenrenServices fake;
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
    std::printf("fake Facebook and Renren services on http://127.0.0.1:%d%s\n", port,
                fake.autoApprove ? " (auto-approve)" : "");
    std::fflush(stdout);
    if (!fake.server.server.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
