#include "Classes/shell/RunFolderLock.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/foundation/Files.h"

namespace {

// How often a take starts over when the lock file it held was removed by the
// run that had it, before it could hold it: that run has just let the
// folder go, so one more try finds it free or held anew.
constexpr int kTakeTries = 8;

// Who holds the folder, as its lock file says.
std::string holderOf(const std::filesystem::path& file) {
    auto note = foundation::readFile(file, 64);
    std::string pid = note.hasValue() ? note.value() : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return "another zibbo run";
    return "another zibbo run (pid " + pid + ")";
}

}  // namespace

foundation::ErrorOr<RunFolderLock> RunFolderLock::take(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFileName;
    for (int tries = 0;; ++tries) {
        auto lock = foundation::FileLock::onNoteFile(file);
        if (lock.isError()) return lock.releaseError();
        auto held = lock.value().tryHold(foundation::FileLock::Mode::Alone);
        if (held.isError()) return held.releaseError();
        if (!held.value())
            return foundation::Error{kErrorDomain, kHeldByAnotherRun,
                                     holderOf(file) + " writes in " + folder.string() + " until it ends"};
        // The run that had the folder may have removed the file between its
        // opening here and the hold: held, it keeps no one out.
        if (!lock.value().namesLockedFile()) {
            if (tries + 1 < kTakeTries) continue;
            return foundation::Error{kErrorDomain, kHeldByAnotherRun,
                                     "the lock file " + file.string() + " keeps being removed: another zibbo run " +
                                         "is ending in " + folder.string()};
        }
        // Who holds it is for the others' messages only: a note that cannot
        // be written (a full disk) leaves them saying "another zibbo run".
        (void)lock.value().writeNote(std::to_string(::getpid()) + "\n");
        return RunFolderLock(lock.releaseValue());
    }
}

RunFolderLock::RunFolderLock(RunFolderLock&& other) noexcept : lock_(std::move(other.lock_)) { other.lock_.reset(); }

RunFolderLock& RunFolderLock::operator=(RunFolderLock&& other) noexcept {
    if (this != &other) {
        removeFile();
        lock_ = std::move(other.lock_);
        other.lock_.reset();
    }
    return *this;
}

RunFolderLock::~RunFolderLock() { removeFile(); }

void RunFolderLock::removeFile() {
    if (!lock_) return;
    // Removed while still held: a run that opened it meanwhile finds, once
    // it holds it, that the name is no longer its file, and starts over.
    std::error_code ignored;
    if (lock_->namesLockedFile()) std::filesystem::remove(lock_->path(), ignored);
    lock_.reset();
}
