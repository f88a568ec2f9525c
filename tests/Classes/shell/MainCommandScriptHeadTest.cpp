// Every touch script of resources/ whose head gives commands, run as its
// head says: every command it gives, in order, exactly as written, against
// the maker's stand-in that `scripts/serve-maker` starts (this build's
// zibbo-serve-maker) and the fakes that `scripts/serve-fake` starts (this
// build's). The scripts are found by listing the folder, so a new one is
// run as soon as it is added. Only the words that name this machine's files
// are put in: `zibbo` (or `build/Classes/zibbo`), the files of the build's
// `resources/` (`build/resources/NAME`, or a bare NAME), the repository's
// `config/` and `tools/`, the stand-in's `out/maker.json`, `DIR`, the
// user's folder of their choice, and 'RETURN URL', where the browser is
// sent on from the login page a run listed; the fakes listen on free ports,
// which the configuration a run is given names in place of the example's.
// Any other command (a file the user makes) runs with bash from the
// repository. Every
// run must end with 0 and send every touch of its script; for the scripts
// the table below knows, the last run's summary must show the script's
// screen, end with what the script leaves on show, and the home's outbox
// hold the mails its Send put there, saying what the table of mails gives:
// a head that no longer shows its screen fails here.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MainCommandSupport.h"
#include "ServeMakerSupport.h"
#include "platform/security/Keychain.h"
#include "support/TestSupport.h"

#if defined(ZIBBO_BIN) && defined(ZIBBO_SERVE_MAKER_BIN) && defined(ZIBBO_FAKE_BINS)

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::journalOf;

// What the last run of a script's head shows over Zibbo, as the summary's
// journal names it, at or after `after` app seconds (the first-start
// questions may be the same kind of screen); whether it ends with nothing
// over Zibbo; and how many mails its Send puts into the home's outbox.
struct Shows {
    const char* script;
    const char* screen;
    double after;
    bool endsOnZibbo;
    int mails;
};

const Shows kShows[] = {
    {"newsletter.txt", "KxAlertPopupDialog", 12, true, 1},
    {"rate.txt", "KxRateThisAppView", 0, true, 0},
    {"share-mail.txt", "MailComposeViewController", 0, true, 1},
    {"update.txt", "KxUpdateAppBanner", 0, true, 0},
    {"premium-ad.txt", "KxMoPubTransparentAdView", 0, true, 0},
    {"age-gate.txt", "SharingAgeScreeningView", 0, true, 1},
    {"video-news.txt", "KxVideoNewsViewController", 0, true, 0},
    {"news-grid.txt", "KxHTMLAppsGridViewController", 0, false, 0},
    {"share.txt", "MailComposeViewController", 0, false, 1},
    {"ko.txt", "KxMoPubTransparentAdView", 18, true, 0},
    {"youtube.txt", "MailComposeViewController", 0, false, 1},
    {"video.txt", "KxMoviePlayerViewController", 0, false, 0},
    {"facebook.txt", "KxSharingViewController", 0, false, 0},
};

// What the mail a script's Send puts into the outbox says, with the
// example configuration's ports (the fake video host names the uploaded
// video "abc"; without the grid's texts the link is the message and the
// video's title, "Video", the subject).
struct MailSays {
    const char* script;
    const char* text;
};

const MailSays kMailSays[] = {
    {"youtube.txt", "http://127.0.0.1:8406/watch?v=abc"},
    {"youtube.txt", "Subject: Video\r\n"},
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

// The touch scripts of the repository's resources/ whose heads give
// commands, by name.
std::vector<std::string> scriptsWithCommands() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(ZIBBO_SOURCE_DIR) / "resources", ec))
        if (e.path().extension() == ".txt" && !headCommands(zbtest::readFile(e.path())).empty())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fake of scripts/serve-fake: its program (this build's), the ports of
// the example configuration it stands for and how it is told its own, and
// the line it says once it serves.
struct Fake {
    std::vector<int> examplePorts;
    // The options that put it on `ports` (one for each example port).
    std::vector<std::string> (*portOptions)(const std::vector<int>& ports);
    const char* serving;
};

const std::map<std::string, Fake>& fakes() {
    static const std::map<std::string, Fake> known{
        {"ad-sandbox",
         {{8405, 8401},
          [](const std::vector<int>& p) {
              return std::vector<std::string>{"--port", std::to_string(p[0]), "--rest-port", std::to_string(p[1])};
          },
          "ad sandbox at"}},
        {"youtube", {{8406}, [](const std::vector<int>& p) { return std::vector<std::string>{std::to_string(p[0])}; },
                     "fake YouTube services on"}},
        {"facebook-renren",
         {{8410}, [](const std::vector<int>& p) { return std::vector<std::string>{std::to_string(p[0])}; },
          "fake Facebook and Renren services on"}},
        {"accounts", {{8408}, [](const std::vector<int>& p) { return std::vector<std::string>{std::to_string(p[0])}; },
                      "fake account services on"}},
    };
    return known;
}

// This build's program of the fake `name`, from ZIBBO_FAKE_BINS
// ("name=path,name=path").
std::string fakeBin(const std::string& name) {
    std::istringstream pairs(ZIBBO_FAKE_BINS);
    for (std::string pair; std::getline(pairs, pair, ',');)
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    return {};
}

// A loopback port that is free now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class MainCommandScriptHeadTest : public testing::TestWithParam<std::string> {
protected:
    // A word of a command with this machine's files put in.
    std::string resolved(const std::string& word) const {
        const std::string resources = "build/resources/";
        if (word == "out/maker.json") return (dir_.path() / "out" / "maker.json").string();
        if (word == "DIR" || word.rfind("DIR/", 0) == 0) return (dir_.path() / "user").string() + word.substr(3);
        if (word.rfind(resources, 0) == 0) return (fs::path(ZIBBO_RESOURCES) / word.substr(resources.size())).string();
        if (word.rfind("config/", 0) == 0 || word.rfind("tools/", 0) == 0)
            return (fs::path(ZIBBO_SOURCE_DIR) / word).string();
        if (word.rfind('-', 0) != 0 && word.find('/') == std::string::npos && word.find('.') != std::string::npos)
            return (fs::path(ZIBBO_RESOURCES) / word).string();
        return word;
    }

    // The configuration file `path` with the fakes' free ports in place of
    // the example's: a copy when a fake runs.
    std::string withFakePorts(const std::string& path, int n) const {
        if (ports_.empty()) return path;
        const std::string text = onFakePorts(zbtest::readFile(path));
        const fs::path copy = dir_.path() / ("config-" + std::to_string(n) + ".json");
        zbtest::writeFile(copy, text);
        return copy.string();
    }

    // `text` with the fakes' ports in place of the example's.
    std::string onFakePorts(std::string text) const {
        for (const auto& [example, port] : ports_) {
            const std::string from = "127.0.0.1:" + std::to_string(example);
            const std::string to = "127.0.0.1:" + std::to_string(port);
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        return text;
    }

    // Starts `scripts/serve-fake` with the head's `words` (the fake's name
    // first), on free ports.
    void startFake(const std::vector<std::string>& words) {
        ASSERT_FALSE(words.empty()) << "scripts/serve-fake names no fake";
        const auto known = fakes().find(words.front());
        ASSERT_NE(known, fakes().end()) << "a fake the test does not know: " << words.front();
        const Fake& fake = known->second;
        std::vector<int> ports;
        for (int example : fake.examplePorts) {
            ports.push_back(freePort());
            ports_[example] = ports.back();
        }
        std::vector<std::string> args;
        for (const auto& w : words) args.push_back(resolved(w));
        const auto options = fake.portOptions(ports);
        args.insert(args.end(), options.begin(), options.end());
        fakes_.push_back(
            std::make_unique<maincommand::ServingScript>("serve-fake", args, "ZB_FAKE_BIN", fakeBin(words.front())));
        ASSERT_TRUE(fakes_.back()->readUntil(fake.serving)) << fakes_.back()->output();
    }

    // Where a browser that opens the first page the last run listed in its
    // opened-urls.txt is sent on to (the return URL of a login that a fake
    // approves at once).
    std::string returnUrl() const {
        std::string listed = zbtest::readFile(lastOut_ / "opened-urls.txt");
        listed = listed.substr(0, listed.find('\n'));
        const std::string origin = "http://127.0.0.1:";
        if (listed.rfind(origin, 0) != 0) return {};
        const size_t path = listed.find('/', origin.size());
        if (path == std::string::npos) return {};
        httplib::Client browser("127.0.0.1", std::stoi(listed.substr(origin.size(), path - origin.size())));
        const auto page = browser.Get(listed.substr(path));
        return page && page->status / 100 == 3 ? page->get_header_value("Location") : std::string();
    }

    // Runs a command that is neither zibbo nor a server (a file the user
    // makes) with bash, from the repository, with DIR put in.
    void runShell(const std::vector<std::string>& command, int n) {
        std::string line;
        for (const auto& w : command)
            line += (line.empty() ? "" : " ") + (w == "DIR" || w.rfind("DIR/", 0) == 0 ? resolved(w) : w);
        const fs::path said = dir_.path() / ("shell-" + std::to_string(n) + ".txt");
        const std::string cd = "cd '" + std::string(ZIBBO_SOURCE_DIR) + "' && ";
        EXPECT_EQ(finish(maincommand::spawnCommand({"bash", "-c", cd + line}, said)), 0)
            << line << "\n" << zbtest::readFile(said);
    }

    // Runs zibbo with the head's `words` (after the command's name);
    // answers the summary, from the folder the run names for it. The
    // words 'RETURN URL' are the return URL of the login the run before
    // listed.
    std::string runZibbo(const std::vector<std::string>& words, int n) {
        std::vector<std::string> args;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& w = words[i];
            if (w == "'RETURN" && i + 1 < words.size() && words[i + 1] == "URL'") {
                const std::string url = returnUrl();
                EXPECT_FALSE(url.empty()) << "no return URL after the page listed in "
                                          << (lastOut_ / "opened-urls.txt") << "\n"
                                          << zbtest::readFile(lastOut_ / "opened-urls.txt");
                args.push_back(url);
                ++i;
            } else {
                args.push_back(!args.empty() && args.back() == "--config" ? withFakePorts(resolved(w), n)
                                                                          : resolved(w));
            }
        }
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
        lastOut_ = summaryFolder;
        const std::string summary = zbtest::readFile(summaryFolder / "summary.txt");
        EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << "run " << n << "\n" << summary;
        return summary;
    }

    zbtest::TempDir dir_;
    // The example configuration's ports of the fakes started, and theirs.
    std::map<int, int> ports_;
    std::vector<std::unique_ptr<maincommand::ServingScript>> fakes_;
    // The --out folder of the last zibbo run.
    fs::path lastOut_;
};

TEST_P(MainCommandScriptHeadTest, TheHeadsCommandsWorkAsWritten) {
    const std::string& script = GetParam();
    const auto commands = headCommands(zbtest::readFile(fs::path(ZIBBO_RESOURCES) / script));
    ASSERT_FALSE(commands.empty()) << script << " gives no command in its head";
    const fs::path user = dir_.path() / "user";
    fs::create_directories(user);
    fs::create_directories(dir_.path() / "pictures");
    std::unique_ptr<maincommand::ServeMaker> standIn;
    std::string summary;
    int runs = 0, shells = 0;
    for (const auto& command : commands) {
        const std::string& name = command.front();
        const std::vector<std::string> words(command.begin() + 1, command.end());
        if (name == "scripts/serve-maker") {
            // Where the user's out/ would be: the test's own.
            std::vector<std::string> args = words;
            args.insert(args.end(), {"--out", (dir_.path() / "out").string()});
            standIn = std::make_unique<maincommand::ServeMaker>(args);
            ASSERT_TRUE(standIn->readUntil(maincommand::kServing)) << standIn->output();
        } else if (name == "scripts/serve-fake") {
            startFake(words);
            if (HasFatalFailure()) return;
        } else if (name == "zibbo" || name == "build/Classes/zibbo") {
            summary = runZibbo(words, ++runs);
            if (HasFailure()) return;
        } else {
            runShell(command, ++shells);
            if (HasFailure()) return;
        }
    }
    ASSERT_GT(runs, 0) << script << " gives no zibbo command in its head";
    const auto shows = std::find_if(std::begin(kShows), std::end(kShows),
                                    [&](const Shows& s) { return script == s.script; });
    if (shows != std::end(kShows)) {
        bool shown = false;
        for (const auto& e : journalOf(summary))
            shown = shown || (e.shown && e.what == shows->screen && e.at >= shows->after);
        EXPECT_TRUE(shown) << shows->screen << " never showed in the last run of " << script << "\n" << summary;
        if (shows->endsOnZibbo)
            EXPECT_NE(summary.find("on show at the end: the character screen\n"), std::string::npos)
                << script << " leaves something over Zibbo\n" << summary;
        size_t mails = 0;
        std::string mailed;
        std::error_code ec;
        for (auto it = fs::directory_iterator(user / "home" / "Outbox", ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            ++mails;
            mailed += maincommand::mailText(zbtest::readFile(it->path()));
        }
        EXPECT_EQ(mails, static_cast<size_t>(shows->mails)) << "mails in the outbox after " << script << "\n" << summary;
        for (const auto& says : kMailSays) {
            if (script != says.script) continue;
            EXPECT_NE(mailed.find(onFakePorts(says.text)), std::string::npos)
                << "the mail of " << script << " does not say " << onFakePorts(says.text) << "\n" << mailed;
        }
    }
    // Ctrl-C ends a fake (some by the signal itself).
    for (auto& fake : fakes_) fake->interrupt();
    if (standIn) {
        EXPECT_EQ(standIn->interrupt(), 0) << standIn->output();
    }
}

// The table above speaks of scripts that give commands.
TEST(MainCommandScriptHeadTable, NamesOnlyScriptsWhoseHeadsGiveCommands) {
    const auto scripts = scriptsWithCommands();
    for (const auto& shows : kShows)
        EXPECT_NE(std::find(scripts.begin(), scripts.end(), shows.script), scripts.end()) << shows.script;
}

INSTANTIATE_TEST_SUITE_P(EveryScriptWithCommands, MainCommandScriptHeadTest, testing::ValuesIn(scriptsWithCommands()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param.substr(0, info.param.find('.')))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace

#endif
