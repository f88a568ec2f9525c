/*
 * Appends time-stamped lines to a log file that stays open between entries. An entry goes to the
 * system log before the lock is taken; then the file is found or opened, written and flushed under
 * one mutex, which guards the handle and its path. Functions ending in "Locked" expect the caller
 * to hold that mutex.
 */
#include "KxMarketing/Utils/KxLogSystem.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
std::FILE* gFile = nullptr;
fs::path gFilePath;

std::string timestamp() {
    double now = foundation::Clock::now();
    double whole = std::floor(now);
    std::time_t t = static_cast<std::time_t>(whole);
    // Taking the floor first keeps the fraction at or above zero: 12.25 gives second 12 and 250
    // ms.
    int ms = static_cast<int>((now - whole) * 1000.0);
    if (ms > 999) ms = 999;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%y/%d/%m %H:%M:%S", &local);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, ms);
    return out;
}

void closeLocked() {
    if (gFile) std::fclose(gFile);
    gFile = nullptr;
    gFilePath.clear();
}

// The open log file of the current home, opened (and started) when needed.
std::FILE* fileLocked() {
    // Worked out for each entry, so when the documents folder changes, the paths differ and the
    // old file is closed before the new one opens.
    fs::path folder = KxLogSystem::logStorePath();
    fs::path path = folder / "app.log";
    if (gFile && gFilePath == path) return gFile;
    closeLocked();
    if (auto made = foundation::createFolders(folder); made.isError()) {
        // Goes to the system log directly, because LogToFile would lock gMutex again, and a
        // std::mutex cannot be locked twice by one thread.
        foundation::Log::write("The log file cannot be kept: " + made.error().message);
        return nullptr;
    }
    std::error_code ec;
    // Has to be asked before fopen, since mode "a" creates the file.
    bool fresh = !fs::exists(path, ec);
    gFile = std::fopen(path.c_str(), "a");
    if (!gFile) return nullptr;
    gFilePath = path;
    if (fresh) std::fputs("KxLogging started\n", gFile);
    return gFile;
}

}  // namespace

std::string KxLogSystem::logStorePath() { return (foundation::AppHome::documents() / "KxAppLogs").string(); }

void KxLogSystem::LogToFile(const std::string& text) {
    foundation::Log::write(text);
    std::lock_guard<std::mutex> lock(gMutex);
    std::FILE* f = fileLocked();
    if (!f) return;
    std::string line = timestamp() + ":\t" + text + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

void KxLogSystem::LogToFileWithFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring the length uses up an argument list, so it works on a copy and leaves args for the
    // real formatting. The length excludes the terminating zero, hence the extra byte in the
    // buffer.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    LogToFile(text);
}

void KxLogSystem::cleanup() {
    std::lock_guard<std::mutex> lock(gMutex);
    closeLocked();
}
