// Two headless runs of `zibbo` on one home against a loopback maker's server
// that serves the grid document with a news item, the apps grid page, the
// grid button's image and the news pages. The first run fetches the grid and
// loads the news page; the second shows the news over Zibbo, closes it with a
// scripted tap and opens the apps grid with the grid button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::MakerServer;
using maincommand::start;

// A grid with the apps grid page, the grid button's image, a video gallery
// badge and a full-page news item, all on the maker's server at `base`.
json gridWithNews(const std::string& base) {
    return {{"gridHtmlUrl", base + "/grid/index.html"},
            {"newsReportingUrl", base + "/report"},
            {"videoGalleryBadge", "2"},
            {"videoGalleryBadgeTimestamp", "1700000000"},
            {"appGroups", json::array({{{"id", "g1"},
                                        {"appGroupItems", json::array({{{"friendId", "kxzibbo"},
                                                                        {"position", "1"},
                                                                        {"gridButtonUrl", base + "/icons/gridbutton60.png"}}})}}})},
            {"news", maincommand::newsItem(base)}};
}

const auto count = MakerServer::count;

// The snapshots' app times, in order.
std::vector<double> snapshotTimes(const fs::path& dir) {
    std::vector<double> times;
    for (const auto& shot : maincommand::snapshots(dir)) times.push_back(shot.at);
    return times;
}

// The microphone file in `dir`: `seconds` of silence, so that Zibbo only
// listens.
fs::path silenceIn(const fs::path& dir, int seconds) {
    const fs::path silence = dir / "silence.wav";
    const std::vector<std::int16_t> quiet(static_cast<size_t>(11025 * seconds), 0);
    EXPECT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    return silence;
}

// First run of 10 s on a fresh `home` against the maker's `config`: the
// microphone explanation and the child-mode question; the grid arrives and
// its news page loads, but the first session shows no news. Its files go to
// `dir`/out1.
void runFirstFetchingTheNews(const fs::path& dir, const fs::path& home, const fs::path& config,
                             const fs::path& silence) {
    zbtest::writeFile(dir / "first.txt", "1.0 tap OK\n1.5 tap NO\n");
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "10", "--home", home.string(), "--config",
                            config.string(), "--mic", silence.string(), "--speaker",
                            (dir / "out1" / "answer.wav").string(), "--touches", (dir / "first.txt").string()},
                           dir / "app1.txt")),
              0)
        << zbtest::readFile(dir / "app1.txt");
}

TEST_F(MainCommandTest, TheSecondRunShowsTheNewsAndTheGridButtonOpensTheAppsGrid) {
    MakerServer maker(gridWithNews);
    const fs::path config = dir_.path() / "config.json";
    maker.writeConfig(config);
    const fs::path home = dir_.path() / "home";
    const fs::path silence = silenceIn(dir_.path(), 11);
    runFirstFetchingTheNews(dir_.path(), home, config, silence);
    EXPECT_NE(zbtest::readFile(dir_.path() / "out1" / "summary.txt").find("launch: done"), std::string::npos)
        << zbtest::readFile(dir_.path() / "out1" / "summary.txt");
    const auto first = maker.log();
    EXPECT_GE(count(first, "POST /rest/fluffkins/v2/iPhone/"), 1) << "the grid was fetched";
    EXPECT_GE(count(first, "GET /news/index.html"), 1) << "the news page loaded";
    EXPECT_GE(count(first, "GET /icons/gridbutton120.png"), 1) << "the grid button's image came";
    EXPECT_EQ(count(first, "GET /grid/index.html"), 0);
    EXPECT_EQ(count(first, "GET /close"), 0) << "no news on the first start";
    EXPECT_GE(count(first, "GET /report/iphone/no-imp"), 1) << "the news waits, and says so";

    // Second run: the news shows over Zibbo at start; a tap on its close
    // button ends it, and the grid button opens the apps grid page.
    const fs::path out2 = dir_.path() / "out2";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "10", "--home", home.string(), "--config",
                            config.string(), "--mic", silence.string(), "--touches",
                            std::string(ZIBBO_RESOURCES) + "/news-grid.txt", "--snapshots", (out2 / "shots").string()},
                           dir_.path() / "app2.txt")),
              0)
        << zbtest::readFile(dir_.path() / "app2.txt");
    const std::string summary = zbtest::readFile(out2 / "summary.txt");
    EXPECT_NE(summary.find("touches: 2 of 2"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << summary;
    auto all = maker.log();
    const std::vector<std::string> second(all.begin() + static_cast<long>(first.size()), all.end());
    EXPECT_EQ(count(second, "GET /close"), 1) << "the news was shown and closed";
    EXPECT_EQ(count(second, "GET /report/iphone/grid_click"), 1);
    EXPECT_EQ(count(second, "GET /grid/index.html"), 1) << "the apps grid page opened";

    // The screen changed at each tap: the news left, the grid came.
    const auto times = snapshotTimes(out2 / "shots");
    const auto changedNear = [&](double at) {
        return std::any_of(times.begin(), times.end(), [&](double t) { return t >= at && t <= at + 1.5; });
    };
    EXPECT_TRUE(changedNear(5.0));
    EXPECT_TRUE(changedNear(7.0));
}

// A scripted recording whose press comes while the news covers Zibbo at the
// start of the second run: the summary names the screen that kept the
// recording from starting.
TEST_F(MainCommandTest, ARecordingPressedUnderTheNewsNamesTheNewsAsWhatKeptItFromStarting) {
    MakerServer maker(gridWithNews);
    const fs::path config = dir_.path() / "config.json";
    maker.writeConfig(config);
    const fs::path home = dir_.path() / "home";
    const fs::path silence = silenceIn(dir_.path(), 13);
    runFirstFetchingTheNews(dir_.path(), home, config, silence);
    const fs::path out2 = dir_.path() / "out2";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "12", "--home", home.string(), "--config",
                            config.string(), "--mic", silence.string(), "--record", "6:9", "--out", out2.string()},
                           dir_.path() / "app2.txt")),
              1)
        << zbtest::readFile(dir_.path() / "app2.txt");
    const std::string summary = zbtest::readFile(out2 / "summary.txt");
    EXPECT_NE(summary.find("on show at the end: KxHTMLNewsViewController over the character screen\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("warning: recording: no finished recording (KxHTMLNewsViewController covered the "
                           "character screen at 6 s and kept the recording from starting)\n"),
              std::string::npos)
        << summary;
}

}  // namespace

#endif
