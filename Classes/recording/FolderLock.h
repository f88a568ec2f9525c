#pragma once

// An advisory lock (flock) on a folder, held through the folder's own open
// file: the way the app's instances on one home tell each other that they
// work in a folder (an export folder they copy into, a working folder of
// their own). Released when the object goes or the process ends. Any
// thread; one object per holder.

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// flock(2), tried again when a signal interrupts it; whether it took.
inline bool flockRetrying(int fd, int operation) {
    int rc;
    do rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Whether no other holder has it now; this one then holds it alone. A
    // file system without locks counts as no other holder.
    bool tryAlone() { return fd_ >= 0 && (flockRetrying(fd_, LOCK_EX | LOCK_NB) || errno != EWOULDBLOCK); }
    // Holds it alone, waiting for the others to let go.
    void holdAlone() {
        if (fd_ >= 0) flockRetrying(fd_, LOCK_EX);
    }
    // Holds it shared, waiting for one that holds it alone.
    void share() {
        if (fd_ >= 0) flockRetrying(fd_, LOCK_SH);
    }

private:
    int fd_;
};
