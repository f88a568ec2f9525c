#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "support/TestSupport.h"

// The system's opener, played by a script named xdg-open first on the PATH:
// it tells the test its process id and argument through one pipe and waits
// for the test's word (its exit status) on another, so the test decides when
// it ends. Openers are reaped on the main loop's clock.

namespace fs = std::filesystem;
using net::ExternalURL;

namespace {

class ExternalURLOpenerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(started_, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(gate_, O_CLOEXEC), 0);
        // The opener's ends stay open across the spawn.
        ASSERT_EQ(::fcntl(started_[1], F_SETFD, 0), 0);
        ASSERT_EQ(::fcntl(gate_[0], F_SETFD, 0), 0);
        const fs::path bin = dir_.path() / "bin";
        fs::create_directories(bin);
        // Without a word within 30 s (a caller that waits for the opener
        // never sends one) it ends on its own with status 9.
        zbtest::writeFile(bin / "xdg-open",
                          "#!/bin/bash\n"
                          "echo \"$$ $1\" >&" + std::to_string(started_[1]) + "\n"
                          "read -t 30 -r code <&" + std::to_string(gate_[0]) + " || code=9\n"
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
        for (int fd : {started_[0], started_[1], gate_[0], gate_[1]}) ::close(fd);
    }

    // The opener's process id and argument, once it has started.
    std::string startedLine() {
        std::string line;
        char c = 0;
        while (::read(started_[0], &c, 1) == 1 && c != '\n') line += c;
        pid = std::stoi(line);
        return line.substr(line.find(' ') + 1);
    }
    void release(int status) {
        const std::string word = std::to_string(status) + "\n";
        ASSERT_EQ(::write(gate_[1], word.data(), word.size()), static_cast<ssize_t>(word.size()));
    }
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
    int started_[2] = {-1, -1};
    int gate_[2] = {-1, -1};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ExternalURLOpenerTest, TheCallerDoesNotWaitForTheOpenerAndTheLoopReapsIt) {
    const std::string url = "https://promo.example/page?x=1";
    ASSERT_TRUE(ExternalURL::open(url)) << "the opener has started";
    EXPECT_EQ(startedLine(), url) << "the URL is its one argument";
    EXPECT_EQ(running(), true) << "open() came back while the opener runs";

    auto& loop = foundation::RunLoop::main();
    loop.runFor(5 * ExternalURL::kOpenerReapInterval);
    EXPECT_EQ(running(), true) << "a running opener is left alone";

    release(0);
    waitUntilEnded();
    EXPECT_EQ(running(), false);
    loop.runFor(ExternalURL::kOpenerReapInterval);
    EXPECT_EQ(running(), std::nullopt) << "reaped: no zombie stays behind";
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ExternalURLOpenerTest, AnOpenerThatFailsIsLoggedWithoutTheQuery) {
    ASSERT_TRUE(ExternalURL::open("https://promo.example/page?token=secret"));
    startedLine();
    release(3);
    waitUntilEnded();
    foundation::RunLoop::main().runFor(ExternalURL::kOpenerReapInterval);
    EXPECT_EQ(running(), std::nullopt);
    EXPECT_EQ(log,
              (std::vector<std::string>{"ExternalURL: xdg-open exited with status 3 for https://promo.example/page"}));
}

TEST_F(ExternalURLOpenerTest, WithoutADisplayOrAnOpenerNothingStarts) {
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(ExternalURL::open("https://promo.example/"));
    ::setenv("DISPLAY", ":77", 1);
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(ExternalURL::open("https://promo.example/")) << "xdg-open cannot be found";
}

}  // namespace
