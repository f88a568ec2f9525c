#pragma once

// An owner's steps that each run with a folder held alone: each step waits
// (LockWait) while another process holds its folder, then runs with the
// lock held or why it is not. Going out of scope, it cancels the waits
// still going (their steps never run). Made, used and ended on one thread;
// the main thread's steps wait on the main loop.

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "platform/foundation/LockWait.h"

namespace foundation {

class FolderHeldSteps {
public:
    FolderHeldSteps() = default;
    // Its waits' answers come back to it where it is.
    FolderHeldSteps(const FolderHeldSteps&) = delete;
    FolderHeldSteps& operator=(const FolderHeldSteps&) = delete;

    // Holds `folder`'s lock alone for `purpose` ("to put the export in
    // it"), waiting up to `bound` seconds while another process holds it,
    // then calls `then` with the lock held or why it is not. Off the main
    // loop's thread the thread pauses meanwhile and `then` comes before this
    // returns. On it, `then` comes before this returns where the lock is
    // free (or cannot be had, or the run is ending); else this returns at
    // once and `then` comes from the main loop once the wait ends, nothing
    // of the caller's on the stack, the wait kept here meanwhile and holding
    // app time (LockWait::Options::holdsAppTime). `stopped`, when given,
    // ends the wait early (LockWait::Options::stopped).
    void holdThen(const std::filesystem::path& folder, const std::string& purpose, double bound, LockWait::Done then,
                  std::function<bool()> stopped = {});

private:
    std::list<std::unique_ptr<LockWait>> pending_;
};

}  // namespace foundation
