// zibbo-ad-sandbox [--port N] [--script FILE] [--grid FILE [--rest-port N]]:
// serves scripted ad-network answers with our creatives on 127.0.0.1 (port
// 8405 by default, the one the example configuration names) until
// interrupted. With --grid it also answers the app's grid request with that
// document, on the ad port and on the REST port (8401 by default, the
// example configuration's primary host), so a run gets its ad settings too.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "tools/ad-sandbox/AdSandbox.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

constexpr const char* kUsage = "usage: zibbo-ad-sandbox [--port N] [--script FILE] [--grid FILE [--rest-port N]]\n";

// The port a --port or --rest-port value names: 1 to 65535.
std::optional<int> portNamed(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::atoi(text.c_str());
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8405;
    int restPort = 8401;
    nlohmann::json script = adsandbox::AdSandbox::defaultScript();
    nlohmann::json grid;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        const bool takesValue = arg == "--port" || arg == "--rest-port" || arg == "--script" || arg == "--grid";
        if (!takesValue) {
            std::cerr << "zibbo-ad-sandbox: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
        if (i + 1 >= argc) {
            std::cerr << "zibbo-ad-sandbox: " << arg << " needs a value\n" << kUsage;
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--port" || arg == "--rest-port") {
            const auto named = portNamed(value);
            if (!named) {
                std::cerr << "zibbo-ad-sandbox: " << arg << " wants a port from 1 to 65535, not '" << value << "'\n";
                return 2;
            }
            (arg == "--port" ? port : restPort) = *named;
        } else if (arg == "--script") {
            std::ifstream in(value);
            script = nlohmann::json::parse(in, nullptr, false);
            if (!script.is_object()) {
                std::cerr << "zibbo-ad-sandbox: the script is not a JSON object\n";
                return 2;
            }
        } else {
            std::ifstream in(value);
            grid = nlohmann::json::parse(in, nullptr, false);
            if (!grid.is_object()) {
                std::cerr << "zibbo-ad-sandbox: the grid is not a JSON object\n";
                return 2;
            }
        }
    }
    adsandbox::AdSandbox sandbox(script);
    adsandbox::AdSandbox rest(nlohmann::json::object());
    sandbox.setGrid(grid);
    rest.setGrid(grid);
    if (!sandbox.start(port)) {
        std::cerr << "zibbo-ad-sandbox: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "ad sandbox at " << sandbox.baseURL() << "/ads/networks/<family>" << std::endl;
    if (!grid.is_null() && restPort != port) {
        if (!rest.start(restPort)) {
            std::cerr << "zibbo-ad-sandbox: cannot listen on 127.0.0.1:" << restPort << "\n";
            return 1;
        }
        std::cout << "grid at " << rest.baseURL() << "/rest/fluffkins/v2/<family>/" << std::endl;
    }
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    sigset_t none;
    sigemptyset(&none);
    while (!stopRequested) sigsuspend(&none);
    rest.stop();
    sandbox.stop();
    return 0;
}
