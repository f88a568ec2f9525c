// zibbo-ad-sandbox [--port N] [--script FILE]: serves scripted ad-network
// answers with our creatives on 127.0.0.1 (port 8405 by default, the one
// the example configuration names) until interrupted.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/ad-sandbox/AdSandbox.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
}

int main(int argc, char** argv) {
    int port = 8405;
    nlohmann::json script = adsandbox::AdSandbox::defaultScript();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--script" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            script = nlohmann::json::parse(in, nullptr, false);
            if (!script.is_object()) {
                std::cerr << "zibbo-ad-sandbox: the script is not a JSON object\n";
                return 2;
            }
        } else {
            std::cerr << "usage: zibbo-ad-sandbox [--port N] [--script FILE]\n";
            return 2;
        }
    }
    adsandbox::AdSandbox sandbox(script);
    if (!sandbox.start(port)) {
        std::cerr << "zibbo-ad-sandbox: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "ad sandbox at " << sandbox.baseURL() << "/ads/networks/<family>" << std::endl;
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    sigset_t none;
    sigemptyset(&none);
    while (!stopRequested) sigsuspend(&none);
    sandbox.stop();
    return 0;
}
