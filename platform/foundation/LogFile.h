#pragma once

// The app's log on disk, standing in for the phone's system log once the
// launch has sent standard error to /dev/null: each line appended whole
// with its time (UTC) and the process's id. Past its size bound the file
// becomes "<name>.1" (the one before is dropped) and a fresh one starts, so
// the log never holds much more than twice the bound. Several instances on
// one home share the file: every line is one append, and whichever instance
// holds the folder's lock at that moment rolls it over. Any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

class LogFile {
public:
    static constexpr const char* kFolder = "Logs";
    static constexpr const char* kFileName = "zibbo.log";
    // The size past which the file rolls over to "<name>.1".
    static constexpr std::uintmax_t kMaxBytes = 1024 * 1024;

    // The app's log file of the home `home`: <home>/Library/Logs/zibbo.log.
    static std::filesystem::path inHome(const std::filesystem::path& home);

    // Opens the log at `path` for appending, making it and its folder when
    // missing. The failure names the path and the system's reason.
    static ErrorOr<std::shared_ptr<LogFile>> open(const std::filesystem::path& path,
                                                  std::uintmax_t maxBytes = kMaxBytes);
    // Log::write's lines go to `file` in the current app context (none:
    // back to standard error).
    static void install(std::shared_ptr<LogFile> file);
    // The log file installed in the current app context; none.
    static std::shared_ptr<LogFile> installed();

    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends `line` with its time; `counted`: a line of the log (not a
    // line of detail), counted in linesWritten(). A line that cannot be
    // written is lost: there is nowhere left to say so.
    void write(const std::string& line, bool counted = true);
    const std::filesystem::path& path() const { return path_; }
    // The counted lines this object has written.
    int linesWritten() const;

private:
    LogFile(int fd, std::filesystem::path path, std::uintmax_t maxBytes)
        : fd_(fd), path_(std::move(path)), maxBytes_(maxBytes) {}
    void rollOverIfFull();

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::filesystem::path path_;
    std::uintmax_t maxBytes_;
    int lines_ = 0;
};

}  // namespace foundation
