// The desktop entry that makes zibbo the handler of the app's URL schemes:
// installed for a configuration, it names the login's return scheme of that
// configuration's app id and the manifest's own scheme, and its command line,
// run as the desktop runs it for a URL, hands the URL to the instance running
// on the home.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>
#include <sstream>

#include "Classes/shell/LaunchUrlChannel.h"
#include "MainCommandSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Keychain.h"

#if defined(ZIBBO_BIN) && defined(ZIBBO_SOURCE_DIR)

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the install script and the zibbo binary as child processes and checks the files and output
// they leave. The environment moves the data, configuration and keychain folders into a temporary
// one, so the user's own desktop settings are not touched. valueOf and commandOf read an entry's
// values as a desktop would, which lets a test execute the Exec line itself and not just compare
// its text. The children run while this process keeps its main loop turning, since a launch
// channel opened by the test has to answer from that loop.
constexpr const char* kEntryName = "zibbo-url-handler.desktop";

// The key's value in a desktop entry or list file ("" when none).
std::string valueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    // The key has to begin the line and be followed directly by "=", so a longer key with the same
    // beginning does not match. Groups are not looked at: the first match in the text counts.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// An Exec value split into arguments as the desktop does: the string
// escapes first, then the quoting; `url` in place of the field code %u.
std::vector<std::string> commandOf(const std::string& exec, const std::string& url) {
    std::string unescaped;
    // Two passes are needed because a quoted "$" is written with two backslashes before it. This
    // one turns each doubled backslash into one, leaving a backslash and "$"; the pass below then
    // drops that backslash inside the quotes and keeps a plain "$".
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
        unescaped += exec[i];
    }
    std::vector<std::string> args;
    std::string arg;
    // The flag any says that an argument has begun, even an empty one: a pair of quotes with
    // nothing between gives an empty argument, while several blanks in a row give none.
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // A backslash escapes the next character inside quotes; outside them it is an ordinary
        // character.
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            arg += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) args.push_back(arg);
            arg.clear();
            any = false;
        } else if (c == '%' && !quoted && i + 1 < unescaped.size() && unescaped[i + 1] == 'u') {
            // The URL goes in as it is and is not scanned again, so blanks, quotes or "%" in it
            // cannot split the argument or change it.
            arg += url;
            ++i;
            any = true;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            arg += '%';
            ++i;
            any = true;
        } else {
            arg += c;
            any = true;
        }
    }
    // The last argument has no blank after it and is added here.
    if (any) args.push_back(arg);
    return args;
}

class DesktopEntryTest : public testing::Test {
protected:
    void SetUp() override {
        // The configuration folder has a blank in its name, so a path that gets split on the way
        // would miss it.
        env_ = {"XDG_DATA_HOME=" + (dir_.path() / "data").string(),
                "XDG_CONFIG_HOME=" + (dir_.path() / "xdg config").string(),
                std::string(security::Keychain::kFolderVariable) + "=" + (dir_.path() / "keychain").string()};
    }

    // Runs the install command with `args`; answers its exit status.
    int install(const std::vector<std::string>& args) {
        std::vector<std::string> all{"python3", std::string(ZIBBO_SOURCE_DIR) + "/scripts/install-desktop-entry"};
        all.insert(all.end(), args.begin(), args.end());
        return run(all, dir_.path() / "install.txt");
    }

    // Answers the child's exit status, or -1 when it did not start, did not end within 60 seconds
    // or was ended by a signal. A child that takes too long is killed and then waited for, so no
    // zombie process is left behind.
    int run(const std::vector<std::string>& all, const fs::path& out) {
        const pid_t pid = maincommand::spawnCommand(all, out, env_);
        if (pid <= 0) return -1;
        // The loop runs meanwhile: the command may talk to a channel of this test.
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child is running, so the condition can be
        // asked again and again without stopping the loop. Once it returns the pid, the child is
        // reaped and status holds its result.
        bool ended = foundation::RunLoop::main().runUntil(
            [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Copies the build's configuration and changes just the app id. The id is taken as JSON, not
    // as text, so that a test can also store a number or null.
    fs::path configWithAppId(const json& appId) {
        json config = json::parse(zbtest::readFile(ZIBBO_CONFIG));
        config["facebook"]["appId"] = appId;
        const fs::path path = dir_.path() / "my config.json";
        zbtest::writeFile(path, config.dump(2));
        return path;
    }

    fs::path entryPath() const { return dir_.path() / "data" / "applications" / kEntryName; }

    zbtest::TempDir dir_;
    std::vector<std::string> env_;
};

TEST_F(DesktopEntryTest, TheEntryHandsTheLoginsReturnToTheRunningApp) {
    const fs::path config = configWithAppId("123456789012345");
    // Blank, quotes and dollar sign are the characters an Exec line has to escape. The "$HOME" is
    // literally part of the name: if it were expanded, the command would look for an instance on
    // another folder and the channel below would hear nothing.
    const fs::path home = dir_.path() / "the \"home\" $HOME";
    fs::create_directories(home);
    ASSERT_EQ(install({"--config", config.string(), "--home", home.string(), "--zibbo", maincommand::zibboBin()}), 0)
        << zbtest::readFile(dir_.path() / "install.txt");

    const std::string entry = zbtest::readFile(entryPath());
    // The manifest's own scheme comes first, then "fb" followed by the configured app id; the list
    // ends with a semicolon.
    EXPECT_EQ(valueOf(entry, "MimeType"), "x-scheme-handler/kxzibbo;x-scheme-handler/fb123456789012345;") << entry;
    const std::string defaults = zbtest::readFile(dir_.path() / "xdg config" / "mimeapps.list");
    EXPECT_NE(defaults.find("[Default Applications]\n"), std::string::npos) << defaults;
    for (const char* type : {"x-scheme-handler/kxzibbo", "x-scheme-handler/fb123456789012345"})
        EXPECT_EQ(valueOf(defaults, type), kEntryName) << defaults;

    // The desktop runs the entry's command for the browser's return URL:
    // the instance on the home hears it.
    std::vector<std::string> heard;
    // This channel plays the running instance. It listens on the same home the entry was installed
    // for and has to be open before the command starts.
    auto channel = LaunchUrlChannel::listen(home, [&](const std::string& url) {
        heard.push_back(url);
        return LaunchUrlChannel::Answer{true, "the return went to the login waiting in it"};
    });
    ASSERT_TRUE(channel) << channel.error().message;
    // The "#" and "&" would mean something to a shell; the URL has to arrive whole, as one
    // argument.
    const std::string returnUrl = "fb123456789012345://authorize#access_token=T&state=S";
    const auto command = commandOf(valueOf(entry, "Exec"), returnUrl);
    ASSERT_FALSE(command.empty()) << entry;
    // The path must be absolute, since the desktop may start the command from any folder.
    EXPECT_EQ(command.front(), fs::absolute(maincommand::zibboBin()).string());
    EXPECT_EQ(run(command, dir_.path() / "open.txt"), 0) << zbtest::readFile(dir_.path() / "open.txt");
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard, std::vector<std::string>{returnUrl}) << testing::PrintToString(command);
    // The command says what the instance did with it.
    const std::string said = zbtest::readFile(dir_.path() / "open.txt");
    // The text after the colon is the answer the channel gave above, so the command's output shows
    // that the reply made its way back.
    EXPECT_NE(said.find(" took the URL: the return went to the login waiting in it\n"), std::string::npos) << said;
}

TEST_F(DesktopEntryTest, AnUpdateKeepsTheOtherDefaultsTheFilesModeAndItsLink) {
    // The list is kept in a dotfiles folder, linked from the config folder.
    const fs::path kept = dir_.path() / "dotfiles" / "mimeapps.list";
    // The list already has a default for the app's own scheme, one for a foreign type and a second
    // group; just the first of these may change.
    zbtest::writeFile(kept, "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/kxzibbo=old.desktop\n\n"
                            "[Added Associations]\ntext/plain=editor.desktop\n");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir_.path() / "xdg config");
    fs::create_symlink(kept, dir_.path() / "xdg config" / "mimeapps.list");
    ASSERT_EQ(install({"--config", configWithAppId("42").string(), "--zibbo", maincommand::zibboBin()}), 0)
        << zbtest::readFile(dir_.path() / "install.txt");
    // Replacing the list at its visible path would put a plain file in place of the link and leave
    // the linked list as it was. The update has to reach the file behind the link.
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "xdg config" / "mimeapps.list"));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string defaults = zbtest::readFile(kept);
    // The whole text is compared: old.desktop is replaced where it stood, the new fb42 line goes
    // to the end of its group, before the blank line, and the rest stays in place.
    EXPECT_EQ(defaults,
              "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/kxzibbo=" + std::string(kEntryName) +
                  "\nx-scheme-handler/fb42=" + kEntryName + "\n\n[Added Associations]\ntext/plain=editor.desktop\n");
}

TEST_F(DesktopEntryTest, ALinkAtTheEntrysNameIsReplacedNeverWrittenThrough) {
    struct Planted {
        const char* what;
        void (*plant)(const fs::path& target, const fs::path& at);
    };
    const Planted cases[] = {
        {"a symbolic link", [](const fs::path& t, const fs::path& at) { fs::create_symlink(t, at); }},
        {"a second name", [](const fs::path& t, const fs::path& at) { fs::create_hard_link(t, at); }},
    };
    const fs::path victim = dir_.path() / "elsewhere" / "startup.sh";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This removes what the case before left at the entry's name; for a symbolic link that is
        // the link itself, not its target. With nothing there it does no harm.
        fs::remove(entryPath());
        zbtest::writeFile(victim, "#!/bin/sh\necho kept\n");
        fs::permissions(victim, fs::perms::owner_all);
        fs::create_directories(entryPath().parent_path());
        c.plant(victim, entryPath());
        ASSERT_EQ(install({"--config", configWithAppId("42").string(), "--zibbo", maincommand::zibboBin()}), 0)
            << zbtest::readFile(dir_.path() / "install.txt");
        // Opening the entry's path for writing would go through either kind of link and overwrite
        // this script.
        EXPECT_EQ(zbtest::readFile(victim), "#!/bin/sh\necho kept\n");
        EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_FALSE(fs::is_symlink(entryPath()));
        // A hard link is no symbolic link and passes the check above; a link count of one shows
        // that the entry no longer shares its file with the script.
        EXPECT_EQ(fs::hard_link_count(entryPath()), 1u);
        // The entry gets mode 644 and does not take over the 700 of the file it replaced, unlike
        // the defaults list, whose mode is kept.
        EXPECT_EQ(fs::status(entryPath()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(valueOf(zbtest::readFile(entryPath()), "MimeType"), "x-scheme-handler/kxzibbo;x-scheme-handler/fb42;");
    }
}

TEST_F(DesktopEntryTest, AnAppIdThatIsNoNumberInstallsNothing) {
    // The id ends up in a scheme name and in a file made of lines, so it must be a text of digits.
    // The second value would add an Exec line of its own, the empty one would leave the scheme
    // "fb", and 4242 is refused because it is a JSON number and not a text.
    for (const json& appId : {json("12;rm -rf ~"), json("4242\nExec=evil"), json(""), json(4242), json(nullptr)}) {
        SCOPED_TRACE(appId.dump());
        EXPECT_NE(install({"--config", configWithAppId(appId).string(), "--zibbo", maincommand::zibboBin()}), 0);
        // The id has to be checked before anything is written, so neither the entry nor the
        // defaults list may exist. The cases share one folder, so a file left by one would fail
        // the later ones too.
        EXPECT_FALSE(fs::exists(entryPath()));
        EXPECT_FALSE(fs::exists(dir_.path() / "xdg config" / "mimeapps.list"));
    }
}

}  // namespace

#endif
