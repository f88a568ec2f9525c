/*
 * Checks that log lines reach both the app log file, with a date in front, and the log sink,
 * without one. Time zone and clock are fixed first so that the file can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "KxMarketing/Utils/KxLogSystem.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "support/TestSupport.h"

TEST(KxLogSystem, AppendsDatedLinesToTheAppLog) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    std::vector<std::string> echoed;
    foundation::Log::setSink([&](const std::string& line) { echoed.push_back(line); });
    // The date is written as year, day, month, so 14 November appears as 23/14/11.
    foundation::Clock::setNow(1700000000.25);  // 2023-11-14 22:13:20.250 UTC

    KxLogSystem::LogToFile("first");
    KxLogSystem::LogToFileWithFormat("%s %d", "second", 2);
    // Closes the file between writes. The heading still appears only once, because the next write
    // adds to the existing file.
    KxLogSystem::cleanup();
    KxLogSystem::LogToFile("third");  // reopens and appends
    KxLogSystem::cleanup();
    foundation::Log::setSink(nullptr);
    ::unsetenv("TZ");
    ::tzset();

    EXPECT_EQ(KxLogSystem::logStorePath(), (foundation::AppHome::documents() / "KxAppLogs").string());
    EXPECT_EQ(zbtest::readFile(foundation::AppHome::documents() / "KxAppLogs" / "app.log"),
              "KxLogging started\n"
              "23/14/11 22:13:20.250:\tfirst\n"
              "23/14/11 22:13:20.250:\tsecond 2\n"
              "23/14/11 22:13:20.250:\tthird\n");
    EXPECT_EQ(echoed, (std::vector<std::string>{"first", "second 2", "third"}));
}
