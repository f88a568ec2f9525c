// The promo video button in a whole headless run: a grid on loopback gives
// the button its badge, the touch script (resources/video.txt) taps it, and
// the promo player opens over Zibbo with the app's own promo video.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;

// The grid of the maker's server, on a port of its own, with the video
// button's badge text.
class LoopbackGrid {
public:
    explicit LoopbackGrid(std::string body) : body_(std::move(body)) {
        auto answer = [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "application/json");
        };
        server_.Get(R"(/rest/fluffkins/.*)", answer);
        server_.Post(R"(/rest/fluffkins/.*)", answer);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackGrid() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Pixels of the badge's red within the video button's top right, which sits
// at the left edge, 360 points down (448 on 568-point screens), 60 x 60.
int badgePixels(const ui::Image& shot) {
    const double scale = shot.pixelWidth() / 320.0;
    const double top = shot.pixelHeight() / scale > 500 ? 448 : 360;
    int red = 0;
    for (int y = static_cast<int>(top * scale); y < static_cast<int>((top + 30) * scale); ++y)
        for (int x = static_cast<int>(25 * scale); x < static_cast<int>(60 * scale); ++x) {
            const ui::Color c = shot.pixelAt(x, y);
            red += c.r > 0.75 && c.g < 0.28 && c.b < 0.32;
        }
    return red;
}

// The promo video's flat field colour in the middle of the window.
bool showsPromoField(const ui::Image& shot) {
    const ui::Color c = shot.pixelAt(shot.pixelWidth() / 2, shot.pixelHeight() / 2);
    return std::abs(c.r * 255 - 40) < 30 && std::abs(c.g * 255 - 170) < 30 && std::abs(c.b * 255 - 200) < 30;
}

TEST_F(MainCommandTest, TheVideoButtonShowsTheGridsBadgeAndOpensThePromoPlayer) {
    LoopbackGrid grid(R"({"videoButtonBadge": "NEW"})");
    auto config = nlohmann::json::parse(zbtest::readFile(ZIBBO_CONFIG));
    for (const char* host : {"primaryHost", "fallbackHost", "developmentHost"}) config["rest"][host] = grid.authority();
    zbtest::writeFile(dir_.path() / "config.json", config.dump());

    const fs::path shotsDir = dir_.path() / "out" / "shots";
    const fs::path said = dir_.path() / "app.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "20", "--home", (dir_.path() / "home").string(),
                            "--config", (dir_.path() / "config.json").string(), "--touches",
                            std::string(ZIBBO_RESOURCES) + "/video.txt", "--snapshots", shotsDir.string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(dir_.path() / "out" / "summary.txt");
    EXPECT_NE(summary.find("touches: 4 of 4"), std::string::npos) << "OK, NO, OK and the video button\n" << summary;

    const auto shots = maincommand::snapshots(shotsDir);
    ASSERT_FALSE(shots.empty());
    const auto beforeTap = maincommand::shotAt(shotsDir, 7.95);
    ASSERT_TRUE(beforeTap);
    auto before = ui::Image::withContentsOfFile(beforeTap->path);
    ASSERT_TRUE(before);
    // Online (the machine has a network) the grid's badge is on the button;
    // offline the button shows the stored video without one.
    if (net::Reachability::systemStatus() != net::Reachability::Status::NotReachable)
        EXPECT_GT(badgePixels(*before), 20) << beforeTap->path;
    else
        EXPECT_EQ(badgePixels(*before), 0) << beforeTap->path;

    bool player = false;
    for (const auto& s : shots) {
        if (s.at < 8.0 || s.at > 12.0) continue;
        auto image = ui::Image::withContentsOfFile(s.path);
        player = player || (image && showsPromoField(*image));
    }
    EXPECT_TRUE(player) << "the promo video plays over Zibbo after the tap";
}

// Waits for the run to end, for at most `seconds` of real time (a harness
// bound far above what the run needs); a run still going then is killed and
// answers -1.
int finishWithin(pid_t pid, double seconds) {
    int status = 0;
    const bool ended =
        foundation::RunLoop::main().runUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The promo video download meets a pipe where its resume record should be
// (reading it would wait for a writer for ever): the download goes ahead from
// the start, and when the app is told to end while the download's worker is
// stuck on a server that never answers, the app still ends, and well. The
// harness bounds are far above what the run needs, so the verdict does not
// depend on how fast the machine is.
TEST_F(MainCommandTest, APipeAtThePromoDownloadsResumeRecordHoldsNeitherTheDownloadNorTheAppsEnd) {
    const std::string video = "promo-next.m4v";
    zbtest::LoopbackServer videoHost;
    videoHost.server.Get("/promo/" + video, [&](const httplib::Request& req, httplib::Response& res) {
        videoHost.record(req);
        videoHost.gate.wait("answer");  // opened only when the test ends
        res.set_content(std::string(4000, 'v'), "video/mp4");
    });
    videoHost.start();
    maincommand::MakerServer maker([&](const std::string&) {
        return nlohmann::json{{"musicVideoName", video}, {"musicVideoUrl", videoHost.url("/promo/" + video)}};
    });
    maker.writeConfig(dir_.path() / "config.json");
    // A partial download of an earlier run, with the pipe beside it.
    const fs::path downloads = dir_.path() / "home" / "Library" / "Caches" / "kxVideoDLCache";
    fs::create_directories(downloads);
    zbtest::writeFile(downloads / video, std::string(100, 'v'));
    const fs::path record = downloads / (video + ".resume");
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);

    // A run that lasts until it is told to end.
    const fs::path said = dir_.path() / "app.txt";
    const pid_t pid = start({"--headless", "--fast", "--seconds", "86400", "--home", (dir_.path() / "home").string(),
                             "--config", (dir_.path() / "config.json").string(), "--out",
                             (dir_.path() / "out").string()},
                            said);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    const bool asked = foundation::RunLoop::main().runUntil(
        [&] {
            ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
            return ended || videoHost.hits() > 0;
        },
        120);
    ASSERT_FALSE(ended) << zbtest::readFile(said);
    EXPECT_TRUE(asked) << "the download never got past its record\n" << zbtest::readFile(said);
    EXPECT_FALSE(fs::is_fifo(record));

    ::kill(pid, SIGTERM);
    EXPECT_EQ(finishWithin(pid, 120), 0) << "the run ends, and well\n" << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(dir_.path() / "out" / "summary.txt");
    EXPECT_NE(summary.find("(ended by a signal)"), std::string::npos) << summary;
}

}  // namespace

#endif
