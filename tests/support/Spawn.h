#pragma once

// Starting a process from a test with posix_spawn, never fork: the child
// runs a program from its first instruction, so nothing of the test's own
// threads, allocator or streams is used in it half-made.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zbtest {

// Spawn attributes that start the child with the interrupt, quit and hang-up
// signals at their default actions: a test suite started in the background
// (`&`, nohup) ignores them, and a child would otherwise keep ignoring the
// interrupt a test sends it. The signal mask is still inherited, so a test
// can block a signal across the spawn on purpose.
struct DefaultSignalsAttr {
    DefaultSignalsAttr() {
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGQUIT, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    ~DefaultSignalsAttr() { posix_spawnattr_destroy(&attr); }
    DefaultSignalsAttr(const DefaultSignalsAttr&) = delete;
    DefaultSignalsAttr& operator=(const DefaultSignalsAttr&) = delete;
    posix_spawnattr_t attr;
};

// Starts `args` (args[0] looked up on PATH unless it names a path) with
// exactly the environment `env`, its standard output and error both into
// the file `output`, made anew. The process id, or -1 when it could not be
// started.
inline pid_t spawnWithOutput(std::vector<std::string> args, std::vector<std::string> env,
                             const std::string& output) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const DefaultSignalsAttr signals;
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, &signals.attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace zbtest
