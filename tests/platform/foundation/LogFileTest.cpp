#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using foundation::LogFile;

namespace {

std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(zbtest::readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::regex kStamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UTC zibbo\[\d+\]: .*)");

}  // namespace

// Once installed, the log's lines go to the file, each with its time and
// process; the warnings are counted, a line of detail is not.
TEST(LogFile, TheLogsLinesGoToTheFileWithTheirTime) {
    zbtest::TempDir dir;
    foundation::Context::Scope scope;
    const fs::path path = LogFile::inHome(dir.path());
    EXPECT_EQ(path, dir.path() / "Library" / "Logs" / "zibbo.log");
    auto file = LogFile::open(path);
    ASSERT_FALSE(file.isError()) << file.error().message;
    foundation::LogFile::install(*file);
    foundation::Log::write("Recorder: cannot remove AR_Audio: Permission denied");
    ::setenv(foundation::Log::kDebugVariable, "1", 1);
    foundation::Log::debug("a line of detail");
    ::unsetenv(foundation::Log::kDebugVariable);
    foundation::Log::debug("a line nobody asked for");
    const auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u) << zbtest::readFile(path);
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, kStamped)) << line;
    EXPECT_NE(lines[0].find(": Recorder: cannot remove AR_Audio: Permission denied"), std::string::npos);
    EXPECT_EQ(foundation::LogFile::installed()->linesWritten(), 1);
}

// Past its bound the file becomes "zibbo.log.1" and a fresh one starts,
// also when two instances write to it: each goes on in the fresh file.
TEST(LogFile, PastItsBoundTheFileRollsOverForEveryWriter) {
    zbtest::TempDir dir;
    const fs::path path = LogFile::inHome(dir.path());
    const fs::path before = path.string() + ".1";
    constexpr std::uintmax_t kBound = 400;
    auto first = LogFile::open(path, kBound);
    auto second = LogFile::open(path, kBound);
    ASSERT_FALSE(first.isError() || second.isError());
    for (int i = 0; i < 40; ++i) ((i % 2 ? *second : *first))->write("line " + std::to_string(i));
    const auto now = linesOf(path);
    const auto old = linesOf(before);
    ASSERT_FALSE(now.empty());
    ASSERT_FALSE(old.empty());
    EXPECT_LT(fs::file_size(path), kBound + 80) << "at most a line past the bound";
    EXPECT_LT(fs::file_size(before), kBound + 80);
    // The newest lines of both writers follow each other in the fresh file,
    // and the rolled-over one holds the lines just before them.
    const std::string last = now.back();
    EXPECT_NE(last.find(": line 39"), std::string::npos) << last;
    ASSERT_GE(now.size(), 2u);
    EXPECT_NE(now[now.size() - 2].find(": line 38"), std::string::npos);
    const std::string firstNow = now.front().substr(now.front().find(": line ") + 7);
    const std::string lastOld = old.back().substr(old.back().find(": line ") + 7);
    EXPECT_EQ(std::stoi(lastOld) + 1, std::stoi(firstNow)) << "no line lost at the roll-over";
    EXPECT_FALSE(fs::exists(path.string() + ".1.1"));
    EXPECT_EQ((*first)->linesWritten() + (*second)->linesWritten(), 40);
}
