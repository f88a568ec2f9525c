#pragma once

// What the files module's own files share (Files.cpp, TemporaryFile.cpp,
// Placing.cpp): its failures, its descriptors, its test seams and the
// system calls that go through them. Not for code outside the module.

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

#include <cerrno>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/Files.h"

namespace foundation::files_detail {

// A failure of a call on `path`: "<what> <path>: <the system's reason>".
Error filesError(const std::string& what, const std::filesystem::path& path, int err);
// A failure of a move from `from` to `to`.
Error moveError(const std::filesystem::path& from, const std::filesystem::path& to, int err);

// A file descriptor closed with its owner.
class FilesFd {
public:
    explicit FilesFd(int fd) : fd_(fd) {}
    FilesFd(const FilesFd&) = delete;
    FilesFd& operator=(const FilesFd&) = delete;
    ~FilesFd() { close(); }
    int get() const { return fd_; }
    // The descriptor, no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    // 0, or the errno value of a close that failed (a write the file system
    // put off may fail only here).
    int close() {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

// The test seams of the app context (the rename function, what the file
// system refuses, and placing's flushes and steps), in a slot of the
// module's own (a bare std::function could be anyone's slot).
struct Files {
    RenameFunction rename;
    RefusedForTesting refused;
    SyncFunction sync;
    PlacingStepFunction step;
};

// The seams of the current app context, copied so that setting one keeps the
// others (none set: all empty).
Files filesSeams();
void provideFilesSeams(Files seams);

// Sets one seam of the current app context, keeping the others.
template <typename Seam>
void setSeam(Seam Files::*seam, Seam value) {
    Files seams = filesSeams();
    seams.*seam = std::move(value);
    provideFilesSeams(std::move(seams));
}

// rename(2) through the rename seam: 0, or the errno value.
int renameThroughSeam(const std::filesystem::path& from, const std::filesystem::path& to);
// fsync(2) of the open file `fd` at `path` through the flush seam: 0 or errno.
int syncThroughSeam(const std::filesystem::path& path, int fd);
// Renames `from` to `to` unless `to` is taken: 0, EEXIST when it is, or the
// errno value of the failure (see Files.cpp).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether anything (a dangling link too) has the name.
bool isPresent(const std::filesystem::path& p);
// The folder that holds `path` ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& path);
// 0, or the errno value of the failed fsync of the folder. A file system that
// cannot flush a folder (EINVAL) has nothing to flush.
int fsyncFolder(const std::filesystem::path& folder);

// The random part of a uniqueSibling name: this many lower-case hex digits.
inline constexpr std::size_t kUniqueSuffixDigits = 12;

// Removes the temporaries of writeFileAtomically for `path` that a process
// killed before their rename left in its folder: the module's own
// (kTemporaryTag) that nobody holds, and those of earlier builds (mkostemp's).
void removeAtomicWriteLeftovers(const std::filesystem::path& path);

}  // namespace foundation::files_detail
