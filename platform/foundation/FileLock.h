#pragma once

// An advisory lock (flock) on a folder or a file, held through its own open
// descriptor: the way the app's instances on one home tell each other that
// one of them works in a folder (an export folder it places files in, a
// working folder of its own) or runs at all (a lock file). Shared or alone;
// let go when the object goes, or the process ends. Any thread; one object
// per holder (two objects of one process on one folder are two holders).

#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

class FileLock {
public:
    enum class Mode { Shared, Alone };

    // The lock of the folder at `path`. The failure names the folder and the
    // system's reason ("cannot lock /a/b: No such file or directory").
    static ErrorOr<FileLock> onFolder(const std::filesystem::path& path);
    // The lock of the file at `path`, made (0600) when it is missing; a file
    // this process may only read, or a folder at the name, serves as well.
    static ErrorOr<FileLock> onFile(const std::filesystem::path& path);
    // The lock of a file at `path` that notes its holder (writeNote), made
    // (0600) when it is missing. The name is not followed: a link there, or
    // anything but a plain file with that one name, is refused (ELOOP,
    // EMLINK), as a note written into it would reach another file.
    static ErrorOr<FileLock> onNoteFile(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Waits until no other holder keeps this from holding it as `mode`,
    // then holds it so (a shared hold becomes one alone, or back). It may
    // wait for good: a lock another process may hold is waited for through
    // LockWait instead, never with this on the main thread.
    ErrorOr<void> hold(Mode mode);
    // Holds it as `mode` when no other holder keeps it from that now: true;
    // false when one does. (A failed try may drop a hold this object had.)
    ErrorOr<bool> tryHold(Mode mode);
    // Writes `text` into the locked file in place of what it held: a note
    // for the other holders, such as which process holds it (they read it
    // with readFile). For a lock on a file this process may write.
    ErrorOr<void> writeNote(std::string_view text);
    // Whether the path still names the file this object locks: false once
    // that file has been removed (or another put in its place), when a lock
    // on it keeps no one else out any more.
    bool namesLockedFile() const;
    // Whether this object holds it alone.
    bool heldAlone() const { return held_ && mode_ == Mode::Alone; }
    const std::filesystem::path& path() const { return path_; }

private:
    FileLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
    bool held_ = false;
    Mode mode_ = Mode::Shared;
};

}  // namespace foundation
