#pragma once

// scripts/serve-maker (and scripts/serve-fake) as a person starts it, for
// the whole-app tests that run zibbo against the maker's stand-in or a fake.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MainCommandSupport.h"

#if defined(ZIBBO_BIN) && defined(ZIBBO_SERVE_MAKER_BIN)

namespace maincommand {

// A script of scripts/ that serves until Ctrl-C (serve-maker, serve-fake)
// running with its output through a pipe, the program it runs named by
// `binVariable` (this build's, so that the script does not build one).
class ServingScript {
public:
    ServingScript(const std::string& script, const std::vector<std::string>& args, const std::string& binVariable,
                  const std::string& bin) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> all{std::string(ZIBBO_SOURCE_DIR) + "/scripts/" + script};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind(binVariable + "=", 0) != 0) env.emplace_back(*e);
        env.push_back(binVariable + "=" + bin);
        std::vector<char*> argv, envp;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        const zbtest::DefaultSignalsAttr signals;
        if (::posix_spawn(&pid_, argv[0], &actions, &signals.attr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = ::fdopen(fds[0], "r");
    }
    ~ServingScript() {
        if (pid_ > 0) interrupt();
        if (reader_.joinable()) reader_.join();
        if (output_) std::fclose(output_);
    }

    // Reads its output up to a line that begins with `prefix`; false when
    // the output ends first. Then the rest is read on a thread of its own.
    bool readUntil(const std::string& prefix) {
        if (!output_) return false;
        char* line = nullptr;
        size_t size = 0;
        bool found = false;
        while (!found && ::getline(&line, &size, output_) > 0) {
            append(line);
            found = std::string(line).rfind(prefix, 0) == 0;
        }
        std::free(line);
        if (found)
            reader_ = std::thread([this] {
                char buffer[4096];
                while (std::fgets(buffer, sizeof buffer, output_)) append(buffer);
            });
        return found;
    }
    // Ctrl-C; answers the exit status once its output has ended.
    int interrupt() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGINT);
        const int status = finish(pid_);
        pid_ = -1;
        if (reader_.joinable()) reader_.join();
        return status;
    }
    // Waits for it to end by itself.
    int exitStatus() {
        readUntil("\x01never");
        const int status = finish(pid_);
        pid_ = -1;
        return status;
    }
    std::string output() {
        std::lock_guard<std::mutex> lock(mutex_);
        return said_;
    }

private:
    void append(const char* text) {
        std::lock_guard<std::mutex> lock(mutex_);
        said_ += text;
    }

    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::string said_;
};

// scripts/serve-maker with this build's stand-in.
class ServeMaker : public ServingScript {
public:
    explicit ServeMaker(const std::vector<std::string>& args)
        : ServingScript("serve-maker", args, "ZB_SERVE_MAKER_BIN", ZIBBO_SERVE_MAKER_BIN) {}
};

// What the stand-in prints once it serves.
constexpr const char* kServing = "serving until Ctrl-C";

}  // namespace maincommand

#endif
