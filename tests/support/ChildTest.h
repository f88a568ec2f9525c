#pragma once

// A part of a test that runs in a process of its own, for what must end
// with it (a lock it holds, a file-size limit, a mount) or kill it midway.
// The child is this test program started anew (fork and exec), running the
// same test alone, so it starts clean: no copy of the parent's threads,
// locks or allocator state. It sees the parent's app home and the part it
// is to play; the test checks childPart() and plays it, and the child ends
// with the part's exit code through endChild().
//
//     if (auto part = zbtest::childPart()) { ...; zbtest::endChild(0); }
//     ...
//     EXPECT_EQ(zbtest::runChild("cut off"), 0);

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "support/Spawn.h"

namespace zbtest {

inline constexpr const char* kChildPartEnv = "ZB_TEST_CHILD_PART";
inline constexpr const char* kChildHomeEnv = "ZB_TEST_CHILD_HOME";

// The part this process plays, when it is a test's child; its app home is
// then the parent's (the fresh one the test program made for the child's
// test goes at once, so that a child killed midway leaves it nowhere).
inline std::optional<std::string> childPart() {
    const char* part = std::getenv(kChildPartEnv);
    if (!part || !*part) return std::nullopt;
    if (const char* home = std::getenv(kChildHomeEnv); home && *home && foundation::AppHome::home() != home) {
        const std::filesystem::path fresh = foundation::AppHome::home().parent_path();
        if (auto made = foundation::AppHome::setHome(home); made.isError()) ADD_FAILURE() << made.error().message;
        std::error_code ec;
        if (fresh.filename().string().rfind("zbtest-", 0) == 0) std::filesystem::remove_all(fresh, ec);
    }
    return std::string(part);
}

// Ends the child with `code` at once, without the test program's own end.
[[noreturn]] inline void endChild(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

// Starts the current test in a new process of this program as its part
// `part`, with the current app home; what the child prints goes to
// `output` (else to nowhere). Answers its process id, or -1 when it could
// not be started; waitChild waits for its end.
inline pid_t startChild(const std::string& part, const std::string& output = "/dev/null") {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> args{"/proc/self/exe",
                                  std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The child runs its one test whatever share of the tests this
        // process runs, and writes no report of its own.
        if (v.rfind("GTEST_", 0) == 0 || v.rfind(kChildPartEnv, 0) == 0 || v.rfind(kChildHomeEnv, 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back(std::string(kChildPartEnv) + "=" + part);
    env.push_back(std::string(kChildHomeEnv) + "=" + foundation::AppHome::home().string());
    return spawnWithOutput(std::move(args), std::move(env), output);
}

// The exit code of the child `pid` once it ends; -1 when it cannot be
// waited for, -(signal) when a signal ended it.
inline int waitChild(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the current test's part `part` in a child (startChild) and answers
// its exit code (waitChild).
inline int runChild(const std::string& part, const std::string& output = "/dev/null") {
    return waitChild(startChild(part, output));
}

}  // namespace zbtest
