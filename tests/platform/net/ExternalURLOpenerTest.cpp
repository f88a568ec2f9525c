#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

// The system's opener, played by a script named xdg-open first on the PATH:
// it tells the test its process id and argument through one named pipe and
// waits for the test's word (its exit status) on another, so the test
// decides when it ends. Openers are reaped on the main loop's clock.

namespace fs = std::filesystem;
using net::ExternalURL;

namespace {

class ExternalURLOpenerTest : public testing::Test {
protected:
    void SetUp() override {
        // Two named pipes, which the opener finds by name: it gets none of
        // the app's open files. The test holds each open for reading and
        // writing, so that neither side's open waits for the other.
        const fs::path started = dir_.path() / "started", gate = dir_.path() / "gate";
        ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
        startedFd_ = ::open(started.c_str(), O_RDWR | O_CLOEXEC);
        gateFd_ = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(startedFd_, 0);
        ASSERT_GE(gateFd_, 0);
        const fs::path bin = dir_.path() / "bin";
        fs::create_directories(bin);
        // Without a word within 30 s (a caller that waits for the opener
        // never sends one) it ends on its own with status 9.
        zbtest::writeFile(bin / "xdg-open",
                          "#!/bin/bash\n"
                          "ls /proc/$$/fd > '" + (dir_.path() / "fds").string() + "'\n"
                          "echo \"$$ $1\" > '" + started.string() + "'\n"
                          "read -t 30 -r code < '" + gate.string() + "' || code=9\n"
                          "exit \"$code\"\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        save("PATH");
        save("DISPLAY");
        save("WAYLAND_DISPLAY");
        ::setenv("PATH", (bin.string() + ":" + saved_[0].second.value_or("/usr/bin:/bin")).c_str(), 1);
        ::setenv("DISPLAY", ":77", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        foundation::Log::setSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        foundation::Log::setSink(nullptr);
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // An opener a failed test left running.
        if (pid > 0 && ::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {startedFd_, gateFd_})
            if (fd >= 0) ::close(fd);
    }

    // The opener's process id and argument, once it has started.
    std::string startedLine() {
        std::string line;
        char c = 0;
        // Bounded: an opener that never starts fails the test instead of
        // hanging it.
        pollfd ready{startedFd_, POLLIN, 0};
        while (::poll(&ready, 1, 30000) == 1 && ::read(startedFd_, &c, 1) == 1 && c != '\n') line += c;
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
            ADD_FAILURE() << "the opener did not start";
            return {};
        }
        pid = std::stoi(line);
        return line.substr(line.find(' ') + 1);
    }
    void release(int status) {
        const std::string word = std::to_string(status) + "\n";
        ASSERT_EQ(::write(gateFd_, word.data(), word.size()), static_cast<ssize_t>(word.size()));
    }
    // Where the opener lists the files it has open.
    fs::path fdsListed() const { return dir_.path() / "fds"; }
    // Running (true), ended but not reaped (false), or reaped (nullopt).
    std::optional<bool> running() const {
        siginfo_t info{};
        if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return std::nullopt;
        return info.si_pid == 0;
    }
    // Blocks until the opener has ended, without reaping it.
    void waitUntilEnded() const {
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0) << "the opener was reaped";
    }

    pid_t pid = -1;
    std::vector<std::string> log;

private:
    void save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }

    zbtest::TempDir dir_;
    int startedFd_ = -1;  // the opener's report, read here
    int gateFd_ = -1;     // the word for the opener, written here
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ExternalURLOpenerTest, TheCallerDoesNotWaitForTheOpenerAndTheLoopReapsIt) {
    const std::string url = "https://promo.example/page?x=1";
    // A file of the app's, open without close-on-exec.
    const int appFile = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(appFile, 3);
    ASSERT_TRUE(ExternalURL::open(url)) << "the opener has started";
    EXPECT_EQ(startedLine(), url) << "the URL is its one argument";
    std::istringstream fds(zbtest::readFile(fdsListed()));
    for (std::string fd; fds >> fd;) EXPECT_NE(fd, std::to_string(appFile)) << "the opener has none of the app's files";
    ::close(appFile);
    EXPECT_EQ(running(), true) << "open() came back while the opener runs";

    auto& loop = foundation::RunLoop::main();
    loop.runFor(5 * ExternalURL::kOpenerReapInterval);
    EXPECT_EQ(running(), true) << "a running opener is left alone";

    release(0);
    waitUntilEnded();
    EXPECT_EQ(running(), false);
    loop.runFor(1.5 * ExternalURL::kOpenerReapInterval);
    EXPECT_EQ(running(), std::nullopt) << "reaped: no zombie stays behind";
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ExternalURLOpenerTest, AnOpenerThatFailsIsLoggedWithoutTheQuery) {
    ASSERT_TRUE(ExternalURL::open("https://promo.example/page?token=secret"));
    startedLine();
    release(3);
    waitUntilEnded();
    foundation::RunLoop::main().runFor(1.5 * ExternalURL::kOpenerReapInterval);
    EXPECT_EQ(running(), std::nullopt);
    EXPECT_EQ(log,
              (std::vector<std::string>{"ExternalURL: xdg-open exited with status 3 for https://promo.example/page"}));
}

TEST_F(ExternalURLOpenerTest, OpenersOutliveTheAppContextThatStartedThem) {
    auto& loop = foundation::RunLoop::main();
    {
        zbtest::ScopedAppContext launch(zbtest::ScopedAppContext::Over::CurrentContext);
        ASSERT_TRUE(ExternalURL::open("https://promo.example/a"));
        startedLine();
        release(4);
        waitUntilEnded();
    }
    EXPECT_EQ(running(), std::nullopt) << "an opener that had ended is reaped as its app context ends";
    EXPECT_EQ(log, (std::vector<std::string>{"ExternalURL: xdg-open exited with status 4 for https://promo.example/a"}));

    {
        zbtest::ScopedAppContext launch(zbtest::ScopedAppContext::Over::CurrentContext);
        ASSERT_TRUE(ExternalURL::open("https://promo.example/b"));
        startedLine();
    }
    EXPECT_EQ(running(), true) << "a running opener is not waited for";
    // The ended context's reaper is called no more (TearDown ends the opener).
    loop.runFor(3 * ExternalURL::kOpenerReapInterval);
}

TEST_F(ExternalURLOpenerTest, WithoutADisplayOrAnOpenerNothingStarts) {
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(ExternalURL::open("https://promo.example/"));
    ::setenv("DISPLAY", ":77", 1);
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(ExternalURL::open("https://promo.example/")) << "xdg-open cannot be found";
}

}  // namespace
