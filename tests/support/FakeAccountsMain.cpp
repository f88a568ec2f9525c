// zibbo-fake-accounts: the device accounts' services for a run by hand, on
// 127.0.0.1 and the port of the example configuration ("accounts" there).
//   zibbo-fake-accounts [PORT] [--store-credentials]
// --store-credentials first writes the example accounts' credentials into
// the keychain folder ($ZIBBO_KEYCHAIN_DIR or the default one), where the
// app's account store finds them. Every request is printed (method and path
// only).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/FakeSocialAccountServices.h"

int main(int argc, char** argv) {
    int port = 8408;
    bool store = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--store-credentials") store = true;
        else port = std::atoi(a.c_str());
    }
    zbtest::FakeSocialAccountServices fake;
    if (store) fake.storeCredentials();
    fake.server.port = port;
    fake.server.server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::printf("%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        std::fflush(stdout);
    });
    std::printf("fake account services on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    if (!fake.server.server.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}
