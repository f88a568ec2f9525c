#pragma once

// A virtual X server (Xvfb) for tests of the desktop window, started by the
// test itself on a display it picks, and a run of a test in a child process
// (the desktop libraries keep memory for the whole process, so the child
// runs without the leak check at exit).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/LeftProcesses.h"

namespace zbtest {

// For the environment of a process that opens a window: without a session
// bus address the desktop libraries start one by forking, and a forked child
// of a sanitized process that runs threads can hang on the sanitizer's locks.
inline const char* const kNoSessionBusEnv = "DBUS_SESSION_BUS_ADDRESS=disabled:";

// Xvfb on a display it picks itself, its screen `screen` (WIDTHxHEIGHTxDEPTH)
// large; stopped (by its pid) on destruction.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "800x1000x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              nullptr};
        // Spawned, not forked: this process runs threads.
        if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        ::close(fds[1]);
        if (pid_ <= 0) {
            ::close(fds[0]);
            return;
        }
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (::poll(&p, 1, 30000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Whether the program `name` is on PATH.
inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

inline bool haveXvfb() { return onPath("Xvfb"); }

// Runs this test binary again for one test, with `childFlag`=1 in the
// environment and AddressSanitizer's leak check off; answers its exit status
// (-1 when it did not end normally). The child runs that one test whatever
// share of the tests this process runs (GoogleTest's sharding variables are
// left out). The child's test is failed when it leaves WebKit's processes
// running: they would write into its home after the child removed it.
inline int runTestInChild(const std::string& test, const std::string& childFlag) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool keep = true;
        for (const std::string& dropped : {std::string("ASAN_OPTIONS"), childFlag, std::string("DBUS_SESSION_BUS_ADDRESS"),
                                           std::string("GTEST_TOTAL_SHARDS"), std::string("GTEST_SHARD_INDEX")})
            if (v.rfind(dropped + "=", 0) == 0) keep = false;
        if (keep) env.push_back(v);
    }
    env.push_back(kNoSessionBusEnv);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    env.push_back(childFlag + "=1");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
    LeftProcesses left;
    pid_t pid = -1;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), envp.data()) != 0)
        return -1;
    int status = 0;
    const bool ended = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (const std::string names = left.left(); !names.empty())
        ADD_FAILURE() << test << " left WebKit's processes running:\n" << names;
    return ended ? WEXITSTATUS(status) : -1;
}

// runTestInChild with DISPLAY on a virtual X server started for the run;
// this process's DISPLAY is as before afterwards. -1 also when the server
// does not come up.
inline int runTestInChildOnVirtualDisplay(const std::string& test, const std::string& childFlag) {
    VirtualDisplay display;
    if (display.name().empty()) return -1;
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    const int status = runTestInChild(test, childFlag);
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
    else ::unsetenv("DISPLAY");
    return status;
}

// For a child test that opens SDL's desktop window: a virtual X server, with
// DISPLAY pointing at it, SDL's X11 video and its dummy audio while this
// lives; the variables are cleared again at its end.
class VirtualDesktop {
public:
    VirtualDesktop() {
        if (!started()) return;
        ::setenv("DISPLAY", display_.name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~VirtualDesktop() {
        if (!started()) return;
        ::unsetenv("DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("SDL_AUDIODRIVER");
    }
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // False when Xvfb did not come up (nothing was set then).
    bool started() const { return !display_.name().empty(); }

private:
    VirtualDisplay display_;
};

}  // namespace zbtest
