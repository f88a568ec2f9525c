// The promo video button in a whole headless run: a grid on loopback gives
// the button its badge, the touch script (resources/video.txt) taps it, and
// the promo player opens over Zibbo with the app's own promo video.
#include <gtest/gtest.h>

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

}  // namespace

#endif
