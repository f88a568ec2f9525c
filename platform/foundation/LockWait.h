#pragma once

// A wait for a lock that another process may hold (a FileLock on a folder
// or a file): tried without blocking, then again every kRetrySeconds; after
// kSayAfterSeconds it says what it waits for and why; it gives up after its
// bound, or at its next try once the run is ending (LockWaitContext holds
// what the waits of an app context share). start() is the main thread's
// wait: it returns at once and answers on the main loop, which keeps going
// (the end signal, the run's seconds and the window stay alive);
// holdOrStart() also goes on at once where the lock is free. hold() pauses
// the calling thread a few milliseconds between tries, serving nothing: a
// worker's wait, or on the main thread a call whose caller takes its answer
// before anything else may run (the keychain's, the preferences' last store
// as the run ends).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

class LockWait : public RunLoopTarget {
public:
    static constexpr const char* kErrorDomain = "LockWait";
    enum ErrorCode : long {
        kGaveUp = 1,     // the bound passed with the lock still held by another
        kRunEnding = 2,  // the run ended first
        kStopped = 3,    // its owner stopped it (Options::stopped)
    };
    // Seconds between tries, and of waiting before the wait says so.
    static constexpr double kRetrySeconds = 0.1;
    static constexpr double kSayAfterSeconds = 0.5;

    struct Options {
        // What is waited for, as the line names it (a folder's path).
        std::string what;
        // What the lock is wanted for ("to store the preferences"), said
        // after the holder; none when empty.
        std::string purpose;
        // Seconds after which the wait gives up.
        double bound = 30;
        // Whether the run's end leaves the wait going, to its bound (the
        // last store of what would be lost otherwise).
        bool outlastsTheRun = false;
        // Whether the run's app time stands still while the wait lasts (a
        // job the run waits for is held up by it: an export, a start's
        // clean-up); LockWaitContext::endHeldWaits answers it when the run
        // ends. start() and holdOrStart() only.
        bool holdsAppTime = false;
        // Asked after each try that finds the lock held, on the waiting
        // thread (in hold(), with `letGo` held): true ends the wait there
        // (its work was cancelled), so it never lasts to its bound.
        std::function<bool()> stopped = nullptr;
    };

    // The lock of `folder`, tried once alone: held alone (heldAlone()), or
    // kept from that by another holder, the lock then being the one to wait
    // for. The failure is FileLock's (the folder is missing, ...).
    static ErrorOr<FileLock> tryFolderAlone(const std::filesystem::path& folder);

    // Holds `lock` as `mode`, waiting while another holder keeps it from
    // that. The failure is the lock's own (FileLock's words) or one of this
    // domain: "gave up waiting for WHAT after N s: another process holds
    // it", "the run ended while waiting for WHAT, which another process
    // holds", "stopped waiting for WHAT". Any thread, pausing between tries
    // in real seconds (on the main thread nobody serves the main loop
    // meanwhile). `letGo`, when given, is held at each try and let go
    // between, so that what it guards serves its other callers meanwhile;
    // it is held again when the wait ends.
    static ErrorOr<void> hold(FileLock& lock, FileLock::Mode mode, const Options& options,
                              std::unique_lock<std::mutex>* letGo = nullptr);

    // The same wait without blocking the caller (main thread): `done` gets
    // the lock, held as `mode`, or the failure, on the main loop and never
    // before start() has returned, even when the lock is free at once.
    // Destroying the answer cancels the wait: `done` is then never called
    // (the wait may be destroyed from inside `done`).
    using Done = std::function<void(ErrorOr<FileLock> held)>;
    static std::unique_ptr<LockWait> start(FileLock lock, FileLock::Mode mode, Options options, Done done);

    // For work on the main thread that must not serve the main loop inside
    // it: tries the lock now and, where that settles it (the lock is free,
    // the try fails, or the run is ending so that this is its one try),
    // calls `done` before returning and answers none; else answers the
    // wait start() makes, which calls `done` from the main loop.
    static std::unique_ptr<LockWait> holdOrStart(FileLock lock, FileLock::Mode mode, Options options, Done done);

    // The wait's owner ends with the run: tries the lock once more now and
    // answers through `done`, the lock or the run's end, rather than at a
    // next try that would come after it. Main thread; nothing once answered.
    void endWithTheRun();

    ~LockWait() override;
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // The line said once a wait has lasted kSayAfterSeconds:
    // "waiting for WHAT, which another process holds, PURPOSE (at most N s)".
    static std::string waitingLine(const Options& options);

private:
    LockWait(FileLock lock, FileLock::Mode mode, Options options, Done done);
    // With `last`, the try answers either way.
    void tryNow(bool last = false);
    // No longer among the waits that hold app time.
    void letAppTimeGo();
    void after(double seconds);
    void stopTimer();

    std::optional<FileLock> lock_;
    FileLock::Mode mode_;
    Options options_;
    Done done_;
    bool realTime_ = false;
    double started_ = 0;
    bool said_ = false;
    // The real-time retry's timer (a timerfd the main loop watches).
    int timerFd_ = -1;
    RunLoop::WatchId timerWatch_ = 0;
    // Where it is counted while it holds app time.
    std::weak_ptr<std::vector<LockWait*>> holding_;
};

}  // namespace foundation
