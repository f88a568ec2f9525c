// The `zibbo` command and the info screen: started with one of the app's
// own links, an "info" link opens the info screen on the page it names, and
// the summary says where the link led; in the desktop window the screen's
// journey draws its pages as they are meant to look.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/shell/TouchScript.h"
#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "support/LeftProcesses.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;

TEST_F(MainCommandTest, AnInfoLinkAtLaunchShowsTheInfoScreenOnItsPage) {
    // A first run answers the first-start questions (a link that arrives
    // while they are up is dropped); the later runs start with a link.
    const fs::path home = dir_.path() / "home";
    const std::vector<std::string> common{"--headless", "--fast", "--home", home.string(), "--config", ZIBBO_CONFIG,
                                          "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav"};
    zbtest::writeFile(dir_.path() / "touches.txt", "1.0 tap OK\n1.5 tap NO\n");
    auto args = common;
    args.insert(args.end(), {"--seconds", "12", "--touches", (dir_.path() / "touches.txt").string(), "--snapshots",
                             (dir_.path() / "out-0" / "shots").string()});
    ASSERT_EQ(finish(start(args, dir_.path() / "first.txt")), 0) << zbtest::readFile(dir_.path() / "first.txt");
    const std::string first = zbtest::readFile(dir_.path() / "out-0" / "summary.txt");
    ASSERT_NE(first.find("touches: 2 of 2"), std::string::npos) << "the questions were answered\n" << first;

    struct Case {
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {"kxzibbo://info/howtoplay", "the info screen shows the page \"How to play\""},
        {"kxzibbo://shop/howtoplay", "the character screen shows no in-app screen for it"},
    };
    int run = 0;
    for (const auto& c : cases) {
        const fs::path outDir = dir_.path() / ("out-" + std::to_string(++run));
        const fs::path said = outDir.string() + ".txt";
        args = common;
        args.insert(args.end(), {"--seconds", "3", "--snapshots", (outDir / "shots").string(), "--open-url", c.url});
        EXPECT_EQ(finish(start(args, said)), 0) << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(outDir / "summary.txt");
        EXPECT_NE(summary.find("launch URL: " + c.url + ": " + c.expected + "\n"), std::string::npos)
            << c.url << "\n"
            << summary;
    }
}

// Pixels of a window snapshot, counted over a rectangle given in points.
class ShotPixels {
public:
    explicit ShotPixels(const fs::path& path) : image_(ui::Image::withContentsOfFile(path)) {}
    bool loaded() const { return image_ != nullptr; }
    template <class Test>
    int count(double x, double y, double w, double h, Test test) const {
        int n = 0;
        for (int py = int(y * scale()); py < int((y + h) * scale()); ++py)
            for (int px = int(x * scale()); px < int((x + w) * scale()); ++px) n += test(image_->pixelAt(px, py)) ? 1 : 0;
        return n;
    }
    int pixels(double w, double h) const { return int(w * scale()) * int(h * scale()); }

private:
    // Points to pixels: the snapshots are at the screen's scale, of the
    // default phone (320 x 480 points).
    double scale() const { return image_->pixelWidth() / 320.0; }

    ui::ImagePtr image_;
};

bool white(ui::Color c) { return c.r > 0.94 && c.g > 0.94 && c.b > 0.94; }
bool black(ui::Color c) { return c.r < 0.05 && c.g < 0.05 && c.b < 0.05; }
bool dark(ui::Color c) { return c.r < 0.35 && c.g < 0.35 && c.b < 0.35; }
bool yellow(ui::Color c) { return c.r > 0.85 && c.g > 0.8 && c.b < 0.45; }

// The app second of the first journal line "screen: <t> s <what>" of
// `summary`.
std::optional<double> journalTime(const std::string& summary, const std::string& what) {
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        double at = 0;
        char rest[160] = {};
        if (std::sscanf(line.c_str(), "screen: %lf s %159[^\n]", &at, rest) == 2 && what == rest) return at;
    }
    return std::nullopt;
}

// How much of a snapshot differs from another one, over a rectangle given in
// points: the share of its pixels whose colour moved by more than a tenth.
double differingShare(const fs::path& a, const fs::path& b, double x, double y, double w, double h) {
    const ui::ImagePtr first = ui::Image::withContentsOfFile(a), second = ui::Image::withContentsOfFile(b);
    if (!first || !second || first->pixelWidth() != second->pixelWidth()) return -1;
    const double scale = first->pixelWidth() / 320.0;
    int differ = 0, all = 0;
    for (int py = int(y * scale); py < int((y + h) * scale); ++py)
        for (int px = int(x * scale); px < int((x + w) * scale); ++px) {
            const ui::Color c = first->pixelAt(px, py), d = second->pixelAt(px, py);
            differ += std::abs(c.r - d.r) + std::abs(c.g - d.g) + std::abs(c.b - d.b) > 0.1 ? 1 : 0;
            ++all;
        }
    return all ? double(differ) / all : -1;
}

// The settings opened from the info screen slide in and back out with their
// navigation bar. Sliding in, every snapshot of the slide's first four
// fifths still shows the panel at the left of the screen (it differs there
// from the settings once they have settled), as it would not where the
// settings came in one frame, and one in the middle of the slide shows both
// at once: the panel still at the left, the settings already at the right
// (where the panel showed before the tap). Sliding back, no column of the
// top 44 points (the bar's band) is black from top to bottom, as it would be
// where the settings screen slid out below an empty band. App time runs
// headless on the app's own clock, so the snapshots, a tenth of an app
// second apart, catch the slide at any speed of the machine.
TEST_F(MainCommandTest, TheSettingsSlideInAndBackOutWithTheirBar) {
    struct Case {
        const char* label;
        const char* touches;
        const char* lastTouch;
        double seconds;
    };
    const Case cases[] = {
        {"in", "1.0 tap OK\n1.5 tap NO\n3.0 tap info\n6.0 tap Settings\n", "Settings", 8},
        {"back", "1.0 tap OK\n1.5 tap NO\n3.0 tap info\n6.0 tap Settings\n9.0 tap Back\n", "Back", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("the slide ") + c.label);
        const fs::path out = dir_.path() / c.label;
        const fs::path shots = out / "shots";
        zbtest::writeFile(out / "touches.txt", c.touches);
        const fs::path said = out / "app.txt";
        ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", std::to_string(c.seconds), "--home",
                                (out / "home").string(), "--config", ZIBBO_CONFIG, "--mic",
                                std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--touches",
                                (out / "touches.txt").string(), "--out", out.string(), "--snapshots", shots.string()},
                               said)),
                  0)
            << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(out / "summary.txt");
        ASSERT_TRUE(journalTime(summary, "shown KxSettingsViewController")) << summary;
        const std::string lastTouch = std::string("last touch: the script's \"") + c.lastTouch + "\" at ";
        const auto last = summary.find(lastTouch);
        ASSERT_NE(last, std::string::npos) << summary;
        double tapped = 0;
        ASSERT_EQ(std::sscanf(summary.c_str() + last + lastTouch.size(), "%lf s", &tapped), 1) << summary;

        // The screens move when the tap lifts.
        const double slideFrom = tapped + TouchScript::kTapSeconds;
        const double slideTo = slideFrom + ui::NavigationController::kSlideDuration;
        const auto settled = maincommand::shotAt(shots, slideTo + 1.0);
        const auto before = maincommand::shotAt(shots, tapped - 0.05);
        ASSERT_TRUE(settled && before) << summary;
        int judged = 0, sliding = 0;
        for (const auto& shot : maincommand::snapshots(shots)) {
            if (shot.at <= slideFrom || shot.at >= slideTo) continue;
            SCOPED_TRACE(shot.path.filename().string());
            const ShotPixels pixels(shot.path);
            ASSERT_TRUE(pixels.loaded());
            if (std::string(c.label) == "in") {
                if (differingShare(shot.path, settled->path, 0, 44, 20, 436) > 0.3 &&
                    differingShare(shot.path, before->path, 312, 44, 8, 436) > 0.3)
                    ++sliding;
                if (shot.at > slideFrom + 0.8 * ui::NavigationController::kSlideDuration) continue;
                EXPECT_GT(differingShare(shot.path, settled->path, 0, 0, 20, 480), 0.3)
                    << "the panel still shows at the left";
            } else {
                int blackColumns = 0;
                for (int x = 0; x < 320; ++x)
                    if (pixels.count(x, 0, 1, 44, black) >= pixels.pixels(1, 44) * 9 / 10) ++blackColumns;
                EXPECT_EQ(blackColumns, 0) << "points of the top band black from top to bottom";
            }
            ++judged;
        }
        EXPECT_GE(judged, 2) << "snapshots taken during the slide\n" << summary;
        if (std::string(c.label) == "in") {
            EXPECT_GE(sliding, 1) << "a snapshot shows the settings sliding in\n" << summary;
        }
    }
}

// The info screen's journey in the desktop window, on an X server of the
// test's own with SDL's dummy audio, on a home whose first (headless) run
// answered the first-start questions: the panel opens, the settings slide
// in and go back, the How-to-play page opens and its close button closes page and
// panel, and the cat answers a tap. The window's snapshots show the panel
// back from the settings at the top of the screen with its big button's
// caption and its footer clear over it, and the page's white text over the
// page's own background. A window runs on the real clock: each touch is
// named, so that it waits for its button, and comes seconds after the one
// before it was sent, leaving the animations time to end; the page is closed
// two seconds after WebKit has drawn it (the script waits for the "page"),
// and the run ends once the script is done. The pictures judged are those
// just before the touch that leaves a settled screen, at any speed of the
// machine.
TEST_F(MainCommandTest, TheInfoScreensJourneyDrawsItsPagesInTheWindow) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    zbtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    const fs::path home = dir_.path() / "home";
    const fs::path silence = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 20, 0);
    ASSERT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    const std::vector<std::string> common{"--home", home.string(), "--config", ZIBBO_CONFIG, "--mic", silence.string()};

    zbtest::writeFile(dir_.path() / "first.txt", "1.0 tap OK\n1.5 tap NO\n");
    auto args = common;
    args.insert(args.end(), {"--headless", "--fast", "--seconds", "6", "--touches", (dir_.path() / "first.txt").string(),
                             "--out", (dir_.path() / "first").string()});
    ASSERT_EQ(finish(start(args, dir_.path() / "first-app.txt")), 0) << zbtest::readFile(dir_.path() / "first-app.txt");
    ASSERT_NE(zbtest::readFile(dir_.path() / "first" / "summary.txt").find("touches: 2 of 2"), std::string::npos)
        << zbtest::readFile(dir_.path() / "first" / "summary.txt");

    // The touches on the panel and the page (script lines 1 to 7), each
    // counted from the one before it.
    enum Line { kInfo = 1, kSettings, kBack, kHowToPlay, kPageDrawn, kClose, kHead };
    zbtest::writeFile(dir_.path() / "journey.txt", "1.0 tap info\n+3 tap Settings\n+4 tap Back\n+3 tap How to play\n"
                                                   "+0 wait page\n+2 tap close\n+1.5 tap head\n");
    const fs::path out = dir_.path() / "window";
    const fs::path shots = out / "shots";
    args = common;
    args.insert(args.end(),
                {"--touches", (dir_.path() / "journey.txt").string(), "--out", out.string(), "--snapshots", shots.string()});
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    const fs::path said = dir_.path() / "window-app.txt";
    ASSERT_EQ(maincommand::runWindowScript(args, said,
                                           {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                            zbtest::kNoSessionBusEnv,
                                            // The desktop libraries keep memory for the whole process.
                                            "ASAN_OPTIONS=" + (asan.empty() ? std::string() : asan + ":") +
                                                "detect_leaks=0"},
                                           out, kHead),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(out / "summary.txt");
    ASSERT_NE(summary.find("window: desktop\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("touches: 6 of 6"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << summary;
    EXPECT_NE(summary.find("on show at the end: the character screen\n"), std::string::npos) << summary;
    const auto last = summary.find("last touch: the script's \"head\" at ");
    ASSERT_NE(last, std::string::npos) << summary;
    EXPECT_NE(summary.find("answered by the animation \"knockout\"", last), std::string::npos) << summary;

    const auto touches = maincommand::touchesLog(out);
    const auto settingsAt = maincommand::sentAt(touches, kSettings), backAt = maincommand::sentAt(touches, kBack),
               howToPlayAt = maincommand::sentAt(touches, kHowToPlay), closeAt = maincommand::sentAt(touches, kClose);
    ASSERT_TRUE(settingsAt && backAt && howToPlayAt && closeAt) << zbtest::readFile(out / "touches.log") << summary;
    // The screens came and went in the touches' order. (The journal's times
    // may lag behind a busy run loop, the touches' do not; each touch waits
    // until no screen is on its way in or out.)
    const auto settingsShown = journalTime(summary, "shown KxSettingsViewController");
    const auto back = journalTime(summary, "closed KxSettingsViewController");
    const auto pageShown = journalTime(summary, "shown KxAboutWebViewController");
    ASSERT_TRUE(settingsShown && back && pageShown) << summary;
    EXPECT_GT(*settingsShown, *settingsAt) << summary;
    EXPECT_LT(*settingsShown, *backAt) << summary;
    EXPECT_GT(*back, *backAt) << summary;
    EXPECT_LT(*back, *howToPlayAt) << summary;
    EXPECT_GT(*pageShown, *howToPlayAt) << summary;
    EXPECT_LT(*pageShown, *closeAt) << summary;
    // The settings came in over the panel: settled, they show at the left
    // and at the right of the screen where the panel showed before the tap.
    // (The frames of their slide are judged where the clock is the app's, by
    // TheSettingsSlideInAndBackOutWithTheirBar: in a window on the real
    // clock, a slide of a few tenths of a second may fall between two
    // snapshots of a loaded machine.)
    const auto panelBefore = maincommand::shotAt(shots, *settingsAt - 0.05);
    const auto settingsSettled = maincommand::shotAt(shots, *backAt - 0.05);
    ASSERT_TRUE(panelBefore && settingsSettled) << summary;
    EXPECT_GT(differingShare(settingsSettled->path, panelBefore->path, 0, 44, 20, 436), 0.3)
        << "the settings show at the left\n" << summary;
    EXPECT_GT(differingShare(settingsSettled->path, panelBefore->path, 312, 44, 8, 436), 0.3)
        << "the settings show at the right\n" << summary;

    const auto panelShot = maincommand::shotAt(shots, *howToPlayAt - 0.05);
    const auto pageShot = maincommand::shotAt(shots, *closeAt - 0.05);
    ASSERT_TRUE(panelShot && pageShot) << summary;
    {
        SCOPED_TRACE("the panel back from the settings: " + panelShot->path.filename().string());
        const ShotPixels panel(panelShot->path);
        ASSERT_TRUE(panel.loaded());
        EXPECT_EQ(panel.count(0, 0, 320, 44, black), 0) << "the panel reaches the top of the screen";
        // The How-to-play button's caption frame.
        EXPECT_GT(panel.count(28, 220, 124, 60, dark), 40) << "the caption's letters show over the button";
        // The footer: a line of small white text over the panel.
        EXPECT_LT(panel.count(0, 410, 320, 65, white), panel.pixels(320, 65) / 5) << "the footer lies clear on the panel";
    }
    {
        SCOPED_TRACE("the How-to-play page: " + pageShot->path.filename().string());
        const ShotPixels page(pageShot->path);
        ASSERT_TRUE(page.loaded());
        // WebKit has drawn the page: its yellow heading shows.
        EXPECT_GT(page.count(0, 45, 320, 60, yellow), 40) << "the page's heading";
        // The page's paragraphs, above the spinner's place.
        const int letters = page.count(0, 105, 320, 135, white);
        EXPECT_GT(letters, page.pixels(320, 135) / 100) << "the white text shows";
        EXPECT_LT(letters, page.pixels(320, 135) / 3) << "over the page's background, not on white";
    }
}

// A window run on a home of its own keeps what WebKit stores of the pages
// it showed in that home: once the How-to-play page has been drawn, the
// home's Library holds WebKit's data and cache, and the user's folders
// (HOME and the XDG folders, the test's own here) hold nothing. The
// keychain stand-in, the pictures folder and the graphics driver's shader
// cache, which are not the home's, are put elsewhere as the manual says.
// WebKit's processes end before the command does: none is left to write in
// the home once the run has ended.
TEST_F(MainCommandTest, AWindowRunKeepsWhatWebKitStoresInItsHome) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    zbtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    zbtest::LeftProcesses processes;
    const fs::path user = dir_.path() / "user";
    fs::create_directories(user);
    const fs::path home = dir_.path() / "home";
    const fs::path silence = maincommand::silenceOf(dir_.path(), 20);
    ASSERT_TRUE(fs::exists(silence));
    // A fresh home's questions, then the page (script lines 1 to 6).
    zbtest::writeFile(dir_.path() / "touches.txt",
                      "1.0 tap OK\n+1.5 tap NO\n+2 tap info\n+3 tap How to play\n+0 wait page\n+2 tap close\n");
    const fs::path out = dir_.path() / "out";
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    const fs::path said = dir_.path() / "app.txt";
    ASSERT_EQ(maincommand::runWindowScript(
                  {"--home", home.string(), "--config", ZIBBO_CONFIG, "--mic", silence.string(), "--touches",
                   (dir_.path() / "touches.txt").string(), "--out", out.string()},
                  said,
                  {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", zbtest::kNoSessionBusEnv,
                   "ASAN_OPTIONS=" + (asan.empty() ? std::string() : asan + ":") + "detect_leaks=0",
                   "HOME=" + user.string(), "XDG_CONFIG_HOME=" + (user / ".config").string(),
                   "XDG_DATA_HOME=" + (user / ".local" / "share").string(),
                   "XDG_CACHE_HOME=" + (user / ".cache").string(),
                   "XDG_STATE_HOME=" + (user / ".local" / "state").string(),
                   "ZIBBO_KEYCHAIN_DIR=" + (dir_.path() / "keychain").string(),
                   "XDG_PICTURES_DIR=" + (dir_.path() / "pictures").string(),
                   "MESA_SHADER_CACHE_DIR=" + (dir_.path() / "shaders").string()},
                  out, 6),
              0)
        << zbtest::readFile(said);
    EXPECT_EQ(processes.left(), "") << "WebKit's processes outlived the run";
    const std::string summary = zbtest::readFile(out / "summary.txt");
    ASSERT_NE(summary.find("window: desktop\n"), std::string::npos) << summary;
    ASSERT_TRUE(journalTime(summary, "shown KxAboutWebViewController")) << "the page showed\n" << summary;
    ASSERT_NE(maincommand::sentAt(maincommand::touchesLog(out), 6), std::nullopt)
        << "the page was drawn and closed\n" << zbtest::readFile(out / "touches.log") << summary;

    std::string outside;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(user, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        outside += it->path().string() + "\n";
    EXPECT_EQ(outside, "") << "written into the user's folders";
    for (const fs::path& kept : {home / "Library" / "WebKit", home / "Library" / "Caches" / "WebKit"})
        EXPECT_TRUE(fs::is_directory(kept, ec) && !fs::is_empty(kept, ec)) << kept << " holds WebKit's data";
}

}  // namespace

#endif
