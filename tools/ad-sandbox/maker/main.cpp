// zibbo-serve-maker [--port N] [--out DIR] [--files DIR] [--example FILE]
// [--age-gate] [--video-news]: the stand-in for the maker's services on
// 127.0.0.1 (MakerStandIn), in the foreground until interrupted. It takes free ports, or N and the four
// after it (REST host, fallback, development host, analytics, ad networks);
// writes the app's configuration for them to DIR/maker.json (DIR: "out")
// before it serves; then prints one line per request (service, method,
// path, status; never the query, which carries the user's id).
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/foundation/Files.h"
#include "tools/ad-sandbox/MakerStandIn.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: zibbo-serve-maker [--port N] [--out DIR] [--files DIR] [--example FILE] [--age-gate] [--video-news]\n"
    "  --port N        N and the four ports after it (0, the default: free ones)\n"
    "  --out DIR       where maker.json goes (default: out)\n"
    "  --files DIR     the files served (default: the build's maker-standin folder)\n"
    "  --example FILE  the configuration to start from (default: config/example.json)\n"
    "  --age-gate      the grid turns on the age gate, which asks for the year of birth\n"
    "                  before sharing to the internet and before the newsletter\n"
    "  --video-news    the news item is the video news in place of the HTML news page\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// Writes `text` to `path` whole, after making its folder, so that a reader
// never sees half of it.
foundation::ErrorOr<void> writeConfiguration(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) ZB_TRY(foundation::createFolders(path.parent_path()));
    return foundation::writeFileAtomically(path, text);
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C and SIGTERM are taken with sigwait below: blocked here, before
    // any thread starts, so that every thread inherits the mask. A shell
    // starts a background job with Ctrl-C ignored, which would never reach
    // sigwait: the stand-in is stopped by it all the same.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int port = 0;
    fs::path out = "out";
    fs::path files = ZB_MAKER_STANDIN_DIR;
    fs::path example = ZB_EXAMPLE_CONFIG;
    adsandbox::MakerStandIn::Choices choices;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--age-gate") {
            choices.ageGate = true;
            continue;
        }
        if (arg == "--video-news") {
            choices.videoNews = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        if (arg == "--port") {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 0 || n > 65536 - adsandbox::MakerStandIn::kPortCount) {
                std::cerr << "zibbo-serve-maker: --port takes 0 or a port from 1 to "
                          << 65536 - adsandbox::MakerStandIn::kPortCount << "\n";
                return 2;
            }
            port = static_cast<int>(n);
        } else if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--files") {
            files = argv[++i];
        } else if (arg == "--example") {
            example = argv[++i];
        } else {
            return usage();
        }
    }

    std::ifstream exampleIn(example);
    const nlohmann::json exampleConfig = nlohmann::json::parse(exampleIn, nullptr, false);
    if (!exampleConfig.is_object()) {
        std::cerr << "zibbo-serve-maker: " << example.string() << " is not a configuration (a JSON object)\n";
        return 2;
    }

    std::mutex printing;
    adsandbox::MakerStandIn standIn(files, choices);
    standIn.setRequestLog([&printing](const std::string& service, const std::string& method, const std::string& path,
                                      int status) {
        std::lock_guard<std::mutex> lock(printing);
        std::printf("%-11s %-4s %s %d\n", service.c_str(), method.c_str(), path.c_str(), status);
        std::fflush(stdout);
    });
    if (const std::string error = standIn.open(port); !error.empty()) {
        std::cerr << "zibbo-serve-maker: " << error << "\n";
        return 1;
    }
    const fs::path config = out / "maker.json";
    if (auto written = writeConfiguration(config, standIn.configuration(exampleConfig).dump(2) + "\n");
        written.isError()) {
        std::cerr << "zibbo-serve-maker: " << written.error().message << "\n";
        return 1;
    }
    const auto& p = standIn.ports();
    {
        std::lock_guard<std::mutex> lock(printing);
        std::printf("The maker's stand-in on 127.0.0.1:\n"
                    "  REST host   %s (grid, %s, apps grid, shop, gallery, promo video%s)\n"
                    "              fallback :%d, development :%d\n"
                    "  analytics   http://127.0.0.1:%d/analytics\n"
                    "  ads         %s/ads (ad networks, house ads and the premium ad)\n"
                    "The configuration for these is %s: run the app with\n"
                    "  build/Classes/zibbo --config %s\n",
                    standIn.restBaseURL().c_str(), choices.videoNews ? "video news" : "news page",
                    choices.ageGate ? ", age gate" : "", p.fallback, p.development, p.analytics,
                    standIn.adsBaseURL().c_str(), config.string().c_str(), config.string().c_str());
        std::fflush(stdout);
    }
    standIn.serve();
    {
        std::lock_guard<std::mutex> lock(printing);
        std::printf("serving until Ctrl-C, one line per request\n");
        std::fflush(stdout);
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    standIn.stop();
    std::printf("stopped\n");
    return 0;
}
