// The end-signal pipe leaves the process as it found it but for one
// descriptor: its read end closed, its write end's number given to /dev/null
// (a handler on another thread may still write to it), and the two signals
// with the actions they had before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "Classes/app/EndSignalPipe.h"

namespace {

// The descriptors open in this process: what each number names.
std::map<int, std::string> openFiles() {
    std::map<int, std::string> open;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        open[std::stoi(entry.path().filename().string())] = std::filesystem::read_symlink(entry.path(), link).string();
    }
    return open;
}

// What `after` holds that `before` does not.
std::map<int, std::string> added(const std::map<int, std::string>& before, const std::map<int, std::string>& after) {
    std::map<int, std::string> more;
    for (const auto& [fd, name] : after)
        if (!before.count(fd)) more[fd] = name;
    return more;
}

TEST(EndSignalPipeTest, ClosingItFreesNoNumberAHandlerMayStillWriteTo) {
    const auto before = openFiles();
    struct sigaction interrupt {};
    struct sigaction terminate {};
    ::sigaction(SIGINT, nullptr, &interrupt);
    ::sigaction(SIGTERM, nullptr, &terminate);
    int writeEnd = -1;
    {
        EndSignalPipe signals;
        const auto pipe = added(before, openFiles());
        ASSERT_EQ(pipe.size(), 2u);
        for (const auto& [fd, name] : pipe)
            if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) writeEnd = fd;
        ASSERT_GE(writeEnd, 0);
        signals.close();
        EXPECT_EQ(added(before, openFiles()), (std::map<int, std::string>{{writeEnd, "/dev/null"}}));
        // Files opened now take other numbers.
        const int first = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
        const int second = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
        EXPECT_NE(first, writeEnd);
        EXPECT_NE(second, writeEnd);
        ::close(first);
        ::close(second);
    }
    EXPECT_EQ(added(before, openFiles()), (std::map<int, std::string>{{writeEnd, "/dev/null"}}));
    ::close(writeEnd);
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, interrupt.sa_handler);
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, terminate.sa_handler);
}

}  // namespace
