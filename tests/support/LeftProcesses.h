#pragma once

// While a LeftProcesses lives, the processes that this process's children
// leave running as they end come to this process (not to init): left()
// names those that WebKit started, and waits for them. This process's own
// children from before it are not its business.

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "support/TestSupport.h"

namespace zbtest {

class LeftProcesses {
public:
    LeftProcesses() : before_(children()) { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~LeftProcesses() {
        left();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    LeftProcesses(const LeftProcesses&) = delete;
    LeftProcesses& operator=(const LeftProcesses&) = delete;

    // The WebKit processes among this process's children, running or
    // ended, each waited for: "name pid" lines.
    std::string left() {
        std::string names;
        for (const pid_t pid : children()) {
            if (before_.count(pid)) continue;
            const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
            const auto open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open ||
                stat.compare(open + 1, 6, "WebKit") != 0)
                continue;
            names += stat.substr(open + 1, close - open - 1) + " " + std::to_string(pid) + "\n";
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        return names;
    }

private:
    // The children of every thread of this process.
    static std::set<pid_t> children() {
        std::set<pid_t> pids;
        std::error_code ec;
        for (std::filesystem::directory_iterator task("/proc/self/task", ec), end; !ec && task != end;
             task.increment(ec)) {
            std::istringstream ids(readFile(task->path() / "children"));
            for (pid_t pid = 0; ids >> pid;) pids.insert(pid);
        }
        return pids;
    }

    std::set<pid_t> before_;
};

}  // namespace zbtest
