/*
 * Takes a folder's lock and passes it, or the failure, to the caller's step. Off the main loop's
 * thread the call blocks. On it, an unfinished wait stays in `pending_` until its callback runs.
 */
#include "platform/foundation/FolderHeldSteps.h"

#include <utility>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

void FolderHeldSteps::holdThen(const std::filesystem::path& folder, const std::string& purpose, double bound,
                               LockWait::Done then, std::function<bool()> stopped) {
    auto lock = FileLock::onFolder(folder);
    if (lock.isError()) return then(lock.releaseError());
    LockWait::Options options{folder.string(), purpose, bound};
    options.stopped = std::move(stopped);
    if (!RunLoop::main().isLoopThread()) {
        if (auto held = LockWait::hold(*lock, FileLock::Mode::Alone, options); held.isError())
            return then(held.releaseError());
        return then(lock.releaseValue());
    }
    options.holdsAppTime = true;
    // Made first, since the callback may run inside `holdOrStart` and erase it; `slot` is then
    // dead and nothing is stored.
    const auto slot = pending_.emplace(pending_.end());
    auto wait = LockWait::holdOrStart(lock.releaseValue(), FileLock::Mode::Alone, std::move(options),
                                      [this, slot, then = std::move(then)](ErrorOr<FileLock> held) {
                                          // The wait ends with its answer.
                                          const std::unique_ptr<LockWait> ended = std::move(*slot);
                                          // `ended` keeps the wait alive while `then` runs, which
                                          // may start another step here.
                                          pending_.erase(slot);
                                          then(std::move(held));
                                      });
    if (wait) *slot = std::move(wait);
}

}  // namespace foundation
