/*
 * Spawns the program at ZIBBO_BIN with its output in a file and waits for its exit code. The
 * process id from start goes to finish once, which reaps the child; a failed spawn gives -1, which
 * finish passes on as -1, so the two calls can be nested without a check between them.
 */
#pragma once

// Runs the `zibbo` command as a user would, for the tests of its options
// and of whole headless runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace maincommand {

namespace fs = std::filesystem;

// Starts zibbo with `args`, its output into `out`; answers the process id.
inline pid_t start(const std::vector<std::string>& args, const fs::path& out, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool overridden = false;
        // Compares up to and including the "=": an extra "HOME=/x" replaces "HOME=/root" but
        // leaves "HOMEPAGE=y" alone.
        for (const auto& x : extraEnv) overridden = overridden || v.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
        if (!overridden) env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must stay unchanged until the spawn.
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{ZIBBO_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open above, so that errors land in the same file as the output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawn(&pid, ZIBBO_BIN, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int finish(pid_t pid) {
    int status = 0;
    // A child ended by a signal also gives -1, which no exit code (0 to 255) can equal.
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class MainCommandTest : public testing::Test {
protected:
    zbtest::TempDir dir_;
};

}  // namespace maincommand

#endif
