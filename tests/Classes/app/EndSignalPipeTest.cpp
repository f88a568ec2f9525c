// The end-signal pipe leaves the process as it found it: both ends of its
// pipe closed, and the two signals with the actions they had before.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "Classes/app/EndSignalPipe.h"

namespace {

std::ptrdiff_t openFiles() {
    std::error_code ec;
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd", ec),
                         std::filesystem::directory_iterator());
}

TEST(EndSignalPipeTest, ClosingItClosesBothEndsAndGivesTheSignalsBackTheirActions) {
    const std::ptrdiff_t before = openFiles();
    struct sigaction interrupt {};
    struct sigaction terminate {};
    ::sigaction(SIGINT, nullptr, &interrupt);
    ::sigaction(SIGTERM, nullptr, &terminate);
    {
        EndSignalPipe signals;
        EXPECT_EQ(openFiles(), before + 2);
        signals.close();
        EXPECT_EQ(openFiles(), before) << "both ends are closed";
    }
    EXPECT_EQ(openFiles(), before);
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, interrupt.sa_handler);
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, terminate.sa_handler);
}

}  // namespace
