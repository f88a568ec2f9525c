#pragma once

// One `zibbo` run's hold on a folder it writes its files in (its --out
// folder, its --snapshots folder): a lock file in the folder, held alone
// while the run lasts and holding the run's process id, removed when the run
// lets the folder go. A second run that names the folder is refused at its
// start, told which run has it, instead of mixing its files with that run's.
// Main thread.

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileLock.h"

class RunFolderLock {
public:
    // The lock file's name in the folder.
    static constexpr const char* kFileName = ".zibbo-run.lock";
    static constexpr const char* kErrorDomain = "zibbo.runfolder";
    enum ErrorCode { kHeldByAnotherRun = 1 };

    // Takes `folder` (which exists) for this run, without waiting. Refused
    // with kHeldByAnotherRun while another run holds it ("another zibbo run
    // (pid 1234) writes in /x/out until it ends"), or with the system's
    // reason when its lock file cannot be made.
    static foundation::ErrorOr<RunFolderLock> take(const std::filesystem::path& folder);

    RunFolderLock(RunFolderLock&& other) noexcept;
    RunFolderLock& operator=(RunFolderLock&& other) noexcept;
    RunFolderLock(const RunFolderLock&) = delete;
    RunFolderLock& operator=(const RunFolderLock&) = delete;
    // Removes the lock file, then lets the folder go.
    ~RunFolderLock();

private:
    explicit RunFolderLock(foundation::FileLock lock) : lock_(std::move(lock)) {}
    void removeFile();
    std::optional<foundation::FileLock> lock_;
};
