/*
 * Appends stamped lines to a file that several processes may share, and moves it aside once it is
 * full. Each write holds the object's mutex while it checks the size, perhaps swaps the
 * descriptor, and appends. Rolling over also needs the folder's lock, tried once without waiting:
 * where another holder has it, the line still goes into the full file and the next write tries
 * again.
 */
#include "platform/foundation/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/foundation/Context.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/WriteAll.h"

namespace fs = std::filesystem;

namespace foundation {
namespace {

ErrorOr<int> openForAppending(const fs::path& path) {
    // O_APPEND puts each write at the file's current end even when other processes have added to
    // it since. O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return Error{kFilesErrorDomain, static_cast<long>(errno),
                     "cannot open " + path.string() + ": " + std::strerror(errno)};
    return fd;
}

// "2026-12-16 22:54:12.123 UTC zibbo[1234]: "
std::string stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[80];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    // Continues at strftime's terminator: the date and time take 19 characters, so the
    // milliseconds start at text + 19.
    std::snprintf(text + n, sizeof text - n, ".%03ld UTC zibbo[%ld]: ", millis, static_cast<long>(::getpid()));
    return text;
}

}  // namespace

fs::path LogFile::inHome(const fs::path& home) { return home / "Library" / kFolder / kFileName; }

ErrorOr<std::shared_ptr<LogFile>> LogFile::open(const fs::path& path, std::uintmax_t maxBytes) {
    ZB_TRY(createFolders(path.parent_path()));
    const int fd = ZB_TRY(openForAppending(path));
    return std::shared_ptr<LogFile>(new LogFile(fd, path, maxBytes));
}

void LogFile::install(std::shared_ptr<LogFile> file) { Context::current().provide<LogFile>(std::move(file)); }

std::shared_ptr<LogFile> LogFile::installed() { return Context::current().find<LogFile>(); }

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

void LogFile::write(const std::string& line, bool counted) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    rollOverIfFull();
    if (writeAll(fd_, stamp() + line + "\n").isError()) return;
    if (counted) ++lines_;
}

int LogFile::linesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void LogFile::rollOverIfFull() {
    struct stat mine {};
    // The size is checked before the line is added, so a file one byte short of the bound still
    // takes a whole line and ends above it.
    if (::fstat(fd_, &mine) != 0 || static_cast<std::uintmax_t>(mine.st_size) < maxBytes_) return;
    // One instance rolls the file over; the others, should they find it
    // full at the same moment, reopen what it left at the name.
    const auto folderLock = LockWait::tryFolderAlone(path_.parent_path());
    if (folderLock.isError() || !folderLock->heldAlone()) return;
    const auto named = FileIdentity::at(path_);
    // Compares the open file with the one now at the name. They differ once another instance has
    // rolled over, and moving again would then replace the full ".1" with the fresh file.
    const bool stillMine = named.hasValue() && *named == FileIdentity::of(mine);
    if (stillMine && replaceItem(path_, fs::path(path_.string() + ".1")).isError()) return;
    // The new file is opened before the old one is closed, so that after a failure fd_ stays
    // usable and lines go on into the old file.
    auto reopened = openForAppending(path_);
    if (reopened.isError()) return;
    ::close(fd_);
    fd_ = reopened.value();
}

}  // namespace foundation
