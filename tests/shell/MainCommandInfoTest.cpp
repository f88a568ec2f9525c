// The `zibbo` command started with one of the app's own links: an "info"
// link opens the info screen on the page it names, and the summary says
// where the link led.
#include <gtest/gtest.h>

#include <string>

#include "MainCommandSupport.h"
#include "support/TestSupport.h"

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

}  // namespace

#endif
