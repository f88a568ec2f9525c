// The touch scripts that the README sends a user to, run as their heads say:
// every command the head gives, in order, exactly as written, against the
// maker's stand-in that `scripts/serve-maker` starts (this build's
// zibbo-serve-maker). Only the words that name this machine's files are
// put in: `zibbo` (or `build/Classes/zibbo`), the files of the build's
// `resources/` (`build/resources/NAME`, or a bare NAME), the stand-in's
// `out/maker.json`, and `DIR`, the user's folder of their choice. The last
// run's summary must show the screen the script is for, every run must end
// with 0 and send every touch of its script: a head that no longer shows its
// screen fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "MainCommandSupport.h"
#include "ServeMakerSupport.h"
#include "platform/security/Keychain.h"
#include "support/TestSupport.h"

#if defined(ZIBBO_BIN) && defined(ZIBBO_SERVE_MAKER_BIN)

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::journalOf;

// A script of the build's resources and the screen its head's commands
// show over Zibbo, as the summary's journal names it, at or after `after`
// app seconds (the first-start questions may be the same kind of screen).
struct ScriptHead {
    const char* script;
    const char* screen;
    double after = 0;
};

void PrintTo(const ScriptHead& head, std::ostream* os) { *os << head.script; }

const ScriptHead kScriptHeads[] = {
    {"newsletter.txt", "KxAlertPopupDialog", 12},
    {"rate.txt", "KxRateThisAppView"},
    {"share-mail.txt", "MailComposeViewController"},
    {"update.txt", "KxUpdateAppBanner"},
    {"premium-ad.txt", "KxMoPubTransparentAdView"},
    {"age-gate.txt", "SharingAgeScreeningView"},
    {"video-news.txt", "KxVideoNewsViewController"},
    {"news-grid.txt", "KxHTMLAppsGridViewController"},
};

// The commands of a script's head, each split into words. A head is the
// script's leading comment lines; a command is a line indented by two
// spaces or more after its "#", continued by the lines that follow a
// trailing backslash. Any other comment line is prose.
std::vector<std::vector<std::string>> headCommands(const std::string& script) {
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(script);
    bool continued = false;
    for (std::string line; std::getline(lines, line) && line.rfind('#', 0) == 0;) {
        const std::string text = line.substr(1);
        const bool command = text.rfind("  ", 0) == 0 && text.find_first_not_of(' ') != std::string::npos;
        if (!continued && !command) continue;
        if (!continued) commands.emplace_back();
        std::istringstream words(text);
        for (std::string word; words >> word;)
            if (word != "\\") commands.back().push_back(word);
        continued = !text.empty() && text.back() == '\\';
    }
    return commands;
}

class MainCommandScriptHeadTest : public testing::TestWithParam<ScriptHead> {
protected:
    // A word of a zibbo command with this machine's files put in.
    std::string resolved(const std::string& word) const {
        const std::string resources = "build/resources/";
        if (word == "out/maker.json") return (dir_.path() / "out" / "maker.json").string();
        if (word == "DIR" || word.rfind("DIR/", 0) == 0) return (dir_.path() / "user").string() + word.substr(3);
        if (word.rfind(resources, 0) == 0) return (fs::path(ZIBBO_RESOURCES) / word.substr(resources.size())).string();
        if (word.rfind('-', 0) != 0 && word.find('/') == std::string::npos && word.find('.') != std::string::npos)
            return (fs::path(ZIBBO_RESOURCES) / word).string();
        return word;
    }

    // Runs zibbo with the head's `words` (after the command's name);
    // answers the summary, from the folder the run names for it.
    std::string runZibbo(const std::vector<std::string>& words, int n) {
        std::vector<std::string> args;
        for (const auto& w : words) args.push_back(resolved(w));
        fs::path summaryFolder;
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "--out") summaryFolder = args[i + 1];
            else if (args[i] == "--snapshots" && summaryFolder.empty()) summaryFolder = fs::path(args[i + 1]).parent_path();
        }
        const fs::path said = dir_.path() / ("zibbo-" + std::to_string(n) + ".txt");
        const int status = finish(maincommand::start(
            args, said,
            {std::string(security::Keychain::kFolderVariable) + "=" + (dir_.path() / "keychain").string(),
             "XDG_PICTURES_DIR=" + (dir_.path() / "pictures").string()}));
        EXPECT_EQ(status, 0) << "run " << n << " ended with " << status << "\n" << zbtest::readFile(said);
        if (summaryFolder.empty()) {
            ADD_FAILURE() << "run " << n << " names no folder for its summary (--out)";
            return {};
        }
        const std::string summary = zbtest::readFile(summaryFolder / "summary.txt");
        EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << "run " << n << "\n" << summary;
        return summary;
    }

    zbtest::TempDir dir_;
};

TEST_P(MainCommandScriptHeadTest, TheHeadsCommandsShowTheScriptsScreen) {
    const ScriptHead& head = GetParam();
    const auto commands = headCommands(zbtest::readFile(fs::path(ZIBBO_RESOURCES) / head.script));
    ASSERT_FALSE(commands.empty()) << head.script << " gives no command in its head";
    fs::create_directories(dir_.path() / "user");
    fs::create_directories(dir_.path() / "pictures");
    std::unique_ptr<maincommand::ServeMaker> standIn;
    std::string summary;
    int runs = 0;
    for (const auto& command : commands) {
        const std::string& name = command.front();
        const std::vector<std::string> words(command.begin() + 1, command.end());
        if (name == "scripts/serve-maker") {
            // Where the user's out/ would be: the test's own.
            std::vector<std::string> args = words;
            args.insert(args.end(), {"--out", (dir_.path() / "out").string()});
            standIn = std::make_unique<maincommand::ServeMaker>(args);
            ASSERT_TRUE(standIn->readUntil(maincommand::kServing)) << standIn->output();
        } else if (name == "zibbo" || name == "build/Classes/zibbo") {
            summary = runZibbo(words, ++runs);
            if (HasFailure()) return;
        } else {
            FAIL() << head.script << ": a command the test cannot run: " << name;
        }
    }
    ASSERT_GT(runs, 0) << head.script << " gives no zibbo command in its head";
    bool shown = false;
    for (const auto& e : journalOf(summary)) shown = shown || (e.shown && e.what == head.screen && e.at >= head.after);
    EXPECT_TRUE(shown) << head.screen << " never showed in the last run of " << head.script << "\n" << summary;
    if (standIn) {
        EXPECT_EQ(standIn->interrupt(), 0) << standIn->output();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScriptTheReadmeNames, MainCommandScriptHeadTest, testing::ValuesIn(kScriptHeads),
                         [](const testing::TestParamInfo<ScriptHead>& info) {
                             std::string name;
                             for (const char* c = info.param.script; *c && *c != '.'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace

#endif
