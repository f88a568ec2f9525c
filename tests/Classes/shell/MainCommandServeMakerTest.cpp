// The maker's stand-in as a person starts it, `scripts/serve-maker`, and two
// headless runs of `zibbo` on one home with the configuration it writes.
// The first run, on a fresh home, fetches the grid (the news arrives and
// waits), opens and closes the apps grid with the grid button and the
// gallery with the video button (its close brings the stand-in's
// interstitial, closed with its X); the second shows the news at start and
// plays the grid's promo video. After each screen a tap on the head makes the
// cat answer, with the banner back. The stand-in prints every request it
// answers; Ctrl-C ends it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "ServeMakerSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

#if defined(ZIBBO_BIN) && defined(ZIBBO_SERVE_MAKER_BIN)

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using maincommand::finish;
using maincommand::journalOf;
using maincommand::start;

using maincommand::ServeMaker;
using maincommand::kServing;

// The screens the summary's journal shows, and those it closes.
struct Journal {
    std::vector<std::string> shown, closed;
};
Journal shownAndClosed(const std::string& summary) {
    Journal j;
    for (const auto& e : journalOf(summary)) (e.shown ? j.shown : j.closed).push_back(e.what);
    return j;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

using maincommand::ShotFile;

// Pixels, every other one, of the red paw print that the slap leaves on the
// cat's cheek: the print's red at 55 % over the fur's orange.
int slapMarkPixels(const fs::path& shot) {
    auto image = ui::Image::withContentsOfFile(shot);
    if (!image) return 0;
    int n = 0;
    for (int y = 0; y < image->pixelHeight(); y += 2)
        for (int x = 0; x < image->pixelWidth(); x += 2) {
            const ui::Color c = image->pixelAt(x, y);
            n += std::abs(c.r * 255 - 234) < 12 && std::abs(c.g * 255 - 102) < 12 && std::abs(c.b * 255 - 60) < 12;
        }
    return n;
}

// The cat answered the tap at `at` with the slap: no paw print before it,
// one within 1.5 s after.
bool slappedAfter(const std::vector<ShotFile>& shots, double at) {
    std::optional<ShotFile> before;
    bool after = false;
    for (const auto& s : shots) {
        if (s.at < at) before = s;
        else if (s.at <= at + 1.5) after = after || slapMarkPixels(s.path) > 200;
    }
    return before && slapMarkPixels(before->path) < 50 && after;
}

// A snapshot between `from` and `to` whose middle is the colour `rgb` (0..255).
bool showsField(const std::vector<ShotFile>& shots, double from, double to, const int (&rgb)[3]) {
    for (const auto& s : shots) {
        if (s.at < from || s.at > to) continue;
        auto image = ui::Image::withContentsOfFile(s.path);
        if (!image) continue;
        const ui::Color c = image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
        if (std::abs(c.r * 255 - rgb[0]) < 30 && std::abs(c.g * 255 - rgb[1]) < 30 && std::abs(c.b * 255 - rgb[2]) < 30)
            return true;
    }
    return false;
}

// The field of the stand-in's promo video (drawn by its build) and of the
// promo video among the app's resources.
constexpr int kStandInPromoField[3] = {90, 190, 70};
constexpr int kShippedPromoField[3] = {40, 170, 200};

class MainCommandServeMakerTest : public testing::Test {
protected:
    // Runs zibbo on the journey's home for `seconds` with `touches`;
    // answers the summary.
    std::string run(const std::string& name, const std::string& touches, int seconds) {
        const fs::path out = dir_.path() / name;
        fs::create_directories(out);
        zbtest::writeFile(out / "touches.txt", touches);
        const fs::path said = out / "app.txt";
        const int status =
            finish(start({"--headless", "--fast", "--seconds", std::to_string(seconds), "--home",
                          (dir_.path() / "home").string(), "--config", (dir_.path() / "out" / "maker.json").string(),
                          "--mic", silence_.string(), "--out", out.string(), "--snapshots", (out / "shots").string(),
                          "--touches", (out / "touches.txt").string()},
                         said,
                         {std::string(security::Keychain::kFolderVariable) + "=" + (dir_.path() / "keychain").string()}));
        EXPECT_EQ(status, 0) << zbtest::readFile(said);
        return zbtest::readFile(out / "summary.txt");
    }

    zbtest::TempDir dir_;
    fs::path silence_;
};

// The cat answered the run's last touch, a tap on the head, with the slap,
// and the banner is back on the character screen.
void expectTheCatAnswersWithTheBannerBack(const std::string& summary) {
    EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << summary;
    EXPECT_NE(summary.find("on show at the end: the character screen\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("banner: on show\n"), std::string::npos) << summary;
    const auto last = summary.find("last touch: the script's \"head\" at ");
    ASSERT_NE(last, std::string::npos) << summary;
    EXPECT_NE(summary.find("answered by the animation \"knockout\"", last), std::string::npos) << summary;
}

TEST_F(MainCommandServeMakerTest, TwoRunsShowEveryScreenTheStandInsGridDrives) {
    ServeMaker maker({"--port", "0", "--out", (dir_.path() / "out").string()});
    ASSERT_TRUE(maker.readUntil(kServing)) << maker.output();
    const json config = json::parse(zbtest::readFile(dir_.path() / "out" / "maker.json"), nullptr, false);
    ASSERT_TRUE(config.is_object()) << maker.output();
    const std::string rest = config["rest"]["primaryHost"];
    EXPECT_NE(maker.output().find("http://" + rest), std::string::npos) << maker.output();

    // The microphone hears silence: Zibbo only listens.
    silence_ = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 41, 0);
    ASSERT_TRUE(audio::writeWav16(silence_, quiet.data(), quiet.size(), 11025, 1).hasValue());

    // First run on a fresh home: the first-start questions, then the apps
    // grid and the gallery, each closed again and followed by a slap.
    const std::string first = run("first",
                                  "1.0 tap OK\n1.5 tap NO\n"
                                  "8.0 tap grid\n11.0 tap close\n13.0 tap head\n"
                                  "20.0 tap video\n23.0 tap close\n25.0 tap X\n28.0 tap head\n",
                                  30);
    ASSERT_NE(first.find("launch: done"), std::string::npos) << first;
    const Journal j1 = shownAndClosed(first);
    for (const char* screen : {"KxHTMLAppsGridViewController", "KxMediaGalleryViewController", "InterstitialScreen"}) {
        EXPECT_TRUE(contains(j1.shown, screen)) << screen << "\n" << first;
        EXPECT_TRUE(contains(j1.closed, screen)) << screen << "\n" << first;
    }
    EXPECT_FALSE(contains(j1.shown, "KxHTMLNewsViewController")) << "no news on the first start\n" << first;
    expectTheCatAnswersWithTheBannerBack(first);
    const auto shots1 = maincommand::snapshots(dir_.path() / "first" / "shots");
    for (double tap : {13.0, 28.0}) EXPECT_TRUE(slappedAfter(shots1, tap)) << "the slap after the tap at " << tap << " s";

    // Second run: the news over Zibbo at start, closed; then the promo video
    // that the grid named, closed.
    const std::string second = run("second", "5.0 tap close\n7.0 tap head\n12.0 tap movie\n15.0 tap close\n18.0 tap head\n", 20);
    const Journal j2 = shownAndClosed(second);
    for (const char* screen : {"KxHTMLNewsViewController", "KxMoviePlayerViewController"}) {
        EXPECT_TRUE(contains(j2.shown, screen)) << screen << "\n" << second;
        EXPECT_TRUE(contains(j2.closed, screen)) << screen << "\n" << second;
    }
    expectTheCatAnswersWithTheBannerBack(second);
    const auto shots2 = maincommand::snapshots(dir_.path() / "second" / "shots");
    for (double tap : {7.0, 18.0}) EXPECT_TRUE(slappedAfter(shots2, tap)) << "the slap after the tap at " << tap << " s";
    // The player plays the stand-in's promo video, not the shipped one.
    EXPECT_TRUE(showsField(shots2, 12.0, 15.0, kStandInPromoField));
    EXPECT_FALSE(showsField(shots2, 12.0, 15.0, kShippedPromoField));

    EXPECT_EQ(maker.interrupt(), 0) << maker.output();
    const std::string said = maker.output();
    // The news came in its container, named by its page's SHA-1.
    const auto news = said.find("rest        GET  /news/");
    ASSERT_NE(news, std::string::npos) << said;
    EXPECT_EQ(said.substr(news + 23 + 40, 9), ".zip 200\n") << said;
    for (const char* line : {"rest        POST /rest/fluffkins/v2/iPhone/ 200", "rest        GET  /grid/apps.html 200",
                             "rest        GET  /gallery/gallery-1.zip 200",
                             "rest        GET  /rest/video-gallery/v1/videos/ 200",
                             "rest        GET  /promo/maker-promo.m4v 200", "rest        GET  /icons/gridbutton120.png 200",
                             "analytics   POST /analytics/events 204", "ads         POST /ads/networks/"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(said.find('?'), std::string::npos) << "no query (the user's id) is printed\n" << said;
}

}  // namespace

// A port in use is an error at once, not a second server on it.
TEST(ServeMakerScript, APortInUseIsAClearError) {
    zbtest::TempDir dir;
    ServeMaker first({"--port", "0", "--out", (dir.path() / "a").string()});
    ASSERT_TRUE(first.readUntil(kServing)) << first.output();
    const json config = json::parse(zbtest::readFile(dir.path() / "a" / "maker.json"));
    const std::string rest = config["rest"]["primaryHost"];
    const std::string port = rest.substr(rest.find(':') + 1);
    ServeMaker second({"--port", port, "--out", (dir.path() / "b").string()});
    if (second.readUntil(kServing)) {
        ADD_FAILURE() << "a second stand-in serves on the first one's port\n" << second.output();
        second.interrupt();
    } else {
        EXPECT_EQ(second.exitStatus(), 1) << second.output();
    }
    EXPECT_NE(second.output().find("127.0.0.1:" + port + " (rest): the port is in use"), std::string::npos)
        << second.output();
    EXPECT_FALSE(fs::exists(dir.path() / "b" / "maker.json"));
    EXPECT_EQ(first.interrupt(), 0) << first.output();
}

// A build-jobs setting that is no count of jobs stops the serving scripts
// before they set up or build anything, naming the setting (here with a
// built program named, which they would otherwise run at once).
TEST_F(MainCommandServeMakerTest, AJobsSettingThatIsNoCountStopsTheServingScripts) {
    struct Case {
        std::vector<std::string> command;
        const char* binVariable;
    };
    for (const Case& c : {Case{{"serve-maker"}, "ZB_SERVE_MAKER_BIN"}, Case{{"serve-fake", "youtube"}, "ZB_FAKE_BIN"}})
        for (const char* jobs : {"0", "x", " 2", "1e1"}) {
            SCOPED_TRACE(c.command[0] + " with ZB_JOBS='" + jobs + "'");
            std::vector<std::string> all{std::string(ZIBBO_SOURCE_DIR) + "/scripts/" + c.command[0]};
            all.insert(all.end(), c.command.begin() + 1, c.command.end());
            const fs::path said = dir_.path() / "said.txt";
            EXPECT_EQ(maincommand::finish(maincommand::spawnCommand(
                          all, said, {std::string("ZB_JOBS=") + jobs, std::string(c.binVariable) + "=/bin/true"})),
                      2);
            EXPECT_NE(zbtest::readFile(said).find("ZB_JOBS wants a number of build jobs from 1 to 9999"),
                      std::string::npos)
                << zbtest::readFile(said);
        }
}

#endif
