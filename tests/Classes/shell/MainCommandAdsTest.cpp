// Headless runs with the ad sandbox: it hands the app a grid with ad
// settings and then serves the banner and the premium ad, and the
// snapshots show them where the screen puts them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "platform/security/Keychain.h"
#include "support/TestSupport.h"
#include "tools/ad-sandbox/AdCreative.h"
#include "tools/ad-sandbox/AdSandbox.h"

#ifdef ZIBBO_BIN

namespace {

namespace fs = std::filesystem;
using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;
using nlohmann::json;

json readJson(const fs::path& path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

// A picture's pixels, as cairo reads a PNG (ARGB, alpha premultiplied).
class Picture {
public:
    explicit Picture(const fs::path& png) : surface_(cairo_image_surface_create_from_png(png.c_str())) {}
    // From PNG bytes in memory (the sandbox's creatives).
    explicit Picture(const std::string& bytes) {
        struct Reader {
            const std::string* bytes;
            size_t at = 0;
        } reader{&bytes};
        surface_ = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(data, r->bytes->data() + r->at, length);
                r->at += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    uint32_t at(int x, int y) const {
        auto* data = cairo_image_surface_get_data(surface_);
        return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_) + x * 4);
    }

private:
    cairo_surface_t* surface_ = nullptr;
};

bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 8) return false;
    return true;
}

// The share of the creative's opaque pixels that the snapshot shows at
// (x, y) (pixels), sampled every fourth pixel of every fourth row.
double shownShare(const Picture& shot, const Picture& creative, int x, int y) {
    int hits = 0, all = 0;
    for (int cy = 1; cy < creative.height(); cy += 4)
        for (int cx = 1; cx < creative.width(); cx += 4) {
            const uint32_t c = creative.at(cx, cy);
            if ((c >> 24) != 0xff) continue;
            ++all;
            const int sx = x + cx, sy = y + cy;
            if (sx < shot.width() && sy < shot.height()) hits += near(shot.at(sx, sy), c);
        }
    return all ? double(hits) / all : 0;
}

// App seconds of a snapshot named "shot-NNNN-tSSSS.SS.png".
double shotTime(const fs::path& p) {
    const std::string name = p.filename().string();
    const auto t = name.find("-t");
    return t == std::string::npos ? -1 : std::atof(name.c_str() + t + 2);
}

std::vector<fs::path> snapshots(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".png") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// For each creative (PNG bytes, shown at the top left of the phone screen
// at scale 2), the times of the snapshots that show at least 90 % of its
// opaque pixels.
std::vector<std::vector<double>> showing(const fs::path& dir, const std::vector<std::string>& creatives) {
    std::vector<std::unique_ptr<Picture>> ads;
    for (const auto& c : creatives) ads.push_back(std::make_unique<Picture>(c));
    std::vector<std::vector<double>> out(creatives.size());
    for (const auto& p : snapshots(dir)) {
        const Picture shot(p);
        if (!shot.ok()) continue;
        for (size_t i = 0; i < ads.size(); ++i)
            if (ads[i]->ok() && shownShare(shot, *ads[i], 0, 0) >= 0.9) out[i].push_back(shotTime(p));
    }
    return out;
}

class MainCommandAdsTest : public MainCommandTest {
protected:
    // Runs ko.txt with the voice sample for `seconds` against a sandbox that
    // plays `script` and serves the example grid.
    void runWith(const std::string& script, int seconds) {
        sandbox = std::make_unique<adsandbox::AdSandbox>(readJson(fs::path(ZIBBO_AD_SANDBOX_EXAMPLES) / script));
        sandbox->setGrid(readJson(fs::path(ZIBBO_AD_SANDBOX_EXAMPLES) / "ko-grid.json"));
        ASSERT_TRUE(sandbox->start());
        zbtest::writeFile(dir_.path() / "config.json", maincommand::sandboxConfig(sandbox->port()));
        const fs::path said = dir_.path() / "app.txt";
        ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", std::to_string(seconds), "--home",
                                (dir_.path() / "home").string(), "--config", (dir_.path() / "config.json").string(),
                                "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--touches",
                                std::string(ZIBBO_RESOURCES) + "/ko.txt", "--snapshots",
                                shots.string()},
                               said, {std::string(security::Keychain::kFolderVariable) + "=" + (dir_.path() / "keychain").string()})),
                  0)
            << zbtest::readFile(said);
        summary = zbtest::readFile(dir_.path() / "summary.txt");
        sandbox->stop();
    }

    fs::path shots = dir_.path() / "shots";
    std::unique_ptr<adsandbox::AdSandbox> sandbox;
    std::string summary;
};

TEST_F(MainCommandAdsTest, TheSandboxGridBringsTheBannerAndThePremiumAdAtTheKnockDown) {
    runWith("ko-script.json", 30);
    EXPECT_NE(summary.find("touches: 5 of 5"), std::string::npos) << summary;
    EXPECT_GE(sandbox->gridRequests(), 1);
    const auto asked = sandbox->requests();
    ASSERT_TRUE(asked.count("admob")) << "the grid's banner provider";
    ASSERT_TRUE(asked.count("mopub")) << "the premium ad";
    EXPECT_EQ(asked.at("mopub").size(), 1u) << "one premium load a run";
    EXPECT_EQ(asked.at("mopub")[0].value("size", ""), "320x480");

    const auto seen = showing(shots, {adsandbox::adCreativePng("admob", 320, 50, 2),
                                      adsandbox::interstitialCreativePng("mopub", 320, 480, 2)});
    const auto& banner = seen[0];
    const auto& premium = seen[1];
    // The banner at the top of the screen once it has loaded.
    ASSERT_FALSE(banner.empty()) << "the banner was never on show";
    EXPECT_LT(banner.front(), 18.0) << "before the slaps";
    // The premium ad covers the screen at the knock-down after the third
    // slap (22 s), and the screen comes back after its 5 s.
    ASSERT_FALSE(premium.empty()) << "the premium ad was never on show";
    EXPECT_GT(premium.front(), 22.0);
    EXPECT_LT(premium.front(), 24.0);
    EXPECT_GT(banner.back(), premium.back()) << "the banner shows again after the premium ad";
}

TEST_F(MainCommandAdsTest, AFloaterPremiumAdShowsAtAnIdleStepOverTheScreen) {
    runWith("floater-script.json", 14);
    const auto asked = sandbox->requests();
    ASSERT_TRUE(asked.count("mopub"));
    // The floater's card in its lower right quarter, over the character.
    const auto seen = showing(shots, {adsandbox::floaterCreativePng("mopub", 320, 480, 2),
                                      adsandbox::adCreativePng("admob", 320, 50, 2)});
    const auto& floater = seen[0];
    const auto& banner = seen[1];
    ASSERT_FALSE(floater.empty()) << "the floater was never on show";
    EXPECT_GT(floater.front(), 5.0) << "loaded 5 s after the grid";
    for (double t : floater)
        EXPECT_TRUE(std::find(banner.begin(), banner.end(), t) == banner.end()) << "the floater hides the banner";
}

}  // namespace

#endif
