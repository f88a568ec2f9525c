// The `zibbo` command with the example configuration, where nothing
// answers on loopback: the character screen shows the offline default
// banner at the top of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "MainCommandSupport.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;

// The mean difference of the colour channels (0..1) between the image's
// top strip and the banner art, pixel for pixel.
double meanDifference(const ui::Image& shot, const ui::Image& banner) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < banner.pixelHeight(); y += 2) {
        for (int x = 0; x < banner.pixelWidth(); x += 2) {
            const ui::Color a = shot.pixelAt(x, y), b = banner.pixelAt(x, y);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            n += 3;
        }
    }
    return n ? sum / n : 1.0;
}

TEST_F(MainCommandTest, OfflineTheScreenShowsTheDefaultBannerAtTheTop) {
    const fs::path outDir = dir_.path() / "out";
    // The first-start questions are answered, then the screen is left alone.
    zbtest::writeFile(dir_.path() / "touches.txt", "1.0 tap OK\n1.5 tap NO\n");
    const fs::path said = dir_.path() / "app.txt";
    ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", "6", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav",
                            "--snapshots", (outDir / "shots").string(), "--touches",
                            (dir_.path() / "touches.txt").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(outDir / "shots"))
        if (e.path().extension() == ".png") shots.push_back(e.path());
    ASSERT_FALSE(shots.empty());
    std::sort(shots.begin(), shots.end());
    auto last = ui::Image::withContentsOfFile(shots.back());
    auto banner = ui::Image::withContentsOfFile(fs::path(ZIBBO_RESOURCES) / "zibbo_offline_640x100.jpg");
    ASSERT_TRUE(last && banner);
    // A retina phone: the 320 x 50-point banner is 640 x 100 pixels, centred
    // across the 640-pixel-wide screen at its top.
    ASSERT_EQ(last->pixelWidth(), banner->pixelWidth());
    EXPECT_LT(meanDifference(*last, *banner), 0.05) << shots.back();
    // The first snapshot, before the screen was made, has no banner.
    auto first = ui::Image::withContentsOfFile(shots.front());
    ASSERT_TRUE(first);
    EXPECT_GT(meanDifference(*first, *banner), 0.05) << shots.front();
}

}  // namespace

#endif
