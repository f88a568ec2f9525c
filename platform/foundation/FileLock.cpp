/*
 * Opens a descriptor in one of three ways and places flock locks on it. Opening locks nothing:
 * that takes hold() or tryHold(), which note a success in held_ and mode_ for heldAlone(). The
 * object owns its descriptor and closes it when destroyed or assigned over, which is how a lock is
 * let go.
 */
#include "platform/foundation/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/WriteAll.h"

namespace foundation {
namespace {

// "cannot lock <path>: <why>", the system's reason unless given.
Error lockError(const std::filesystem::path& path, int err, const std::string& why = {}) {
    return Error{kFilesErrorDomain, err,
                 "cannot lock " + path.string() + ": " + (why.empty() ? std::string(std::strerror(err)) : why)};
}

// flock(2), tried again when a signal interrupts it: 0 or the errno value.
int flockRetrying(int fd, int operation) {
    int rc;
    do rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int flockOperation(FileLock::Mode mode) { return mode == FileLock::Mode::Alone ? LOCK_EX : LOCK_SH; }

}  // namespace

ErrorOr<FileLock> FileLock::onFolder(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts; a copy there would keep
    // the lock after this object closed its own.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lockError(path, errno);
    return FileLock(fd, path);
}

ErrorOr<FileLock> FileLock::onFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int readWriteError = errno;
    // A folder refuses O_RDWR with EISDIR but opens read-only, as does a file without write
    // permission. When both tries fail, the first one's reason is reported.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lockError(path, readWriteError);
    return FileLock(fd, path);
}

ErrorOr<FileLock> FileLock::onNoteFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ELOOP) return lockError(path, ELOOP, "it is a link, which is not followed");
    if (fd < 0) return lockError(path, errno);
    // Owned from here on, so the early returns below close the descriptor.
    FileLock lock(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return lockError(path, errno);
    // A link count of 2 means another hard link, 0 a file removed since it was opened; both are
    // refused.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return lockError(path, EMLINK, "it is no plain file of its own (it has other names)");
    return lock;
}

// Leaves -1 behind, so that only the new object closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), held_(std::exchange(other.held_, false)),
      mode_(other.mode_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        held_ = std::exchange(other.held_, false);
        mode_ = other.mode_;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

ErrorOr<void> FileLock::hold(Mode mode) {
    if (const int err = flockRetrying(fd_, flockOperation(mode))) return lockError(path_, err);
    held_ = true;
    mode_ = mode;
    return {};
}

ErrorOr<bool> FileLock::tryHold(Mode mode) {
    const int err = flockRetrying(fd_, flockOperation(mode) | LOCK_NB);
    if (err == EWOULDBLOCK) {
        // Changing the mode of a flock drops the old lock before taking the new one, so a refused
        // change can leave this object with none.
        held_ = false;
        return false;
    }
    if (err) return lockError(path_, err);
    held_ = true;
    mode_ = mode;
    return true;
}

bool FileLock::namesLockedFile() const {
    struct stat locked {};
    if (::fstat(fd_, &locked) != 0) return false;
    // Looked up afresh by path: a file removed and made again under this name has another
    // identity, and a missing one gives an error, so both answer false.
    const auto named = FileIdentity::at(path_);
    return named.hasValue() && *named == FileIdentity::of(locked);
}

ErrorOr<void> FileLock::writeNote(std::string_view text) {
    auto failed = [this](int err) {
        return Error{kFilesErrorDomain, err, "cannot write " + path_.string() + ": " + std::strerror(err)};
    };
    if (::ftruncate(fd_, 0) != 0) return failed(errno);
    // Truncating does not move the offset. After a 5-byte note the next would start at offset 5,
    // behind five zero bytes.
    if (::lseek(fd_, 0, SEEK_SET) < 0) return failed(errno);
    if (auto written = writeAll(fd_, text); written.isError()) return failed(written.error().code);
    return {};
}

}  // namespace foundation
