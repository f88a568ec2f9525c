#include "platform/foundation/LockWait.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/Text.h"

namespace foundation {
namespace {

// Times within this of an edge count as at it (a manual clock moved in
// steps of kRetrySeconds adds them up with rounding).
constexpr double kEdge = 1e-9;

// How long hold() pauses between tries: short, as the pause serves nothing.
constexpr double kThreadPauseSeconds = 0.005;

double realSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Error gaveUp(const LockWait::Options& o) {
    return Error{LockWait::kErrorDomain, LockWait::kGaveUp,
                 "gave up waiting for " + o.what + " after " + secondsText(o.bound) + " s: another process holds it"};
}

Error runEnded(const LockWait::Options& o) {
    return Error{LockWait::kErrorDomain, LockWait::kRunEnding,
                 "the run ended while waiting for " + o.what + ", which another process holds"};
}

// After a try that found the lock held, `waited` seconds into the wait:
// its end (a stop, the run ending, the bound passed), or the seconds to the
// next try, exactly to the next edge when that comes first. The waiting line is
// said once its time has come (`said` keeps whether it was), also by a wait
// that ends at that try: a late try does not leave a long wait unsaid.
ErrorOr<double> nextTry(const LockWait::Options& o, double waited, bool ending, bool& said) {
    if (!said && waited >= LockWait::kSayAfterSeconds - kEdge) {
        said = true;
        LockWaitContext::current().say(LockWait::waitingLine(o));
    }
    if (o.stopped && o.stopped())
        return Error{LockWait::kErrorDomain, LockWait::kStopped, "stopped waiting for " + o.what};
    if (ending) return runEnded(o);
    if (waited >= o.bound - kEdge) return gaveUp(o);
    double step = std::min(LockWait::kRetrySeconds, o.bound - waited);
    if (!said) step = std::min(step, LockWait::kSayAfterSeconds - waited);
    return std::max(step, 0.0);
}

// One try of `lock` as `mode`: what it settles (the lock, now held, or the
// try's failure), or none while another holder keeps it.
std::optional<ErrorOr<FileLock>> tryOnce(FileLock& lock, FileLock::Mode mode) {
    auto held = lock.tryHold(mode);
    if (held.isError()) return ErrorOr<FileLock>(held.releaseError());
    if (held.value()) return ErrorOr<FileLock>(std::move(lock));
    return std::nullopt;
}

// The wait's clock: real seconds, or the main loop's.
double waitClock(bool real) { return real ? realSeconds() : RunLoop::main().now(); }

}  // namespace

std::string LockWait::waitingLine(const Options& o) {
    return "waiting for " + o.what + ", which another process holds" + (o.purpose.empty() ? "" : ", " + o.purpose) +
           " (at most " + secondsText(o.bound) + " s)";
}

ErrorOr<FileLock> LockWait::tryFolderAlone(const std::filesystem::path& folder) {
    auto lock = ZB_TRY(FileLock::onFolder(folder));
    if (auto tried = lock.tryHold(FileLock::Mode::Alone); tried.isError()) return tried.releaseError();
    return lock;
}

ErrorOr<void> LockWait::hold(FileLock& lock, FileLock::Mode mode, const Options& options,
                             std::unique_lock<std::mutex>* letGo) {
    const LockWaitContext& waits = LockWaitContext::current();
    const double started = realSeconds();
    bool said = false;
    for (;;) {
        auto held = lock.tryHold(mode);
        if (held.isError()) return held.releaseError();
        if (held.value()) return {};
        const bool ending = waits.runEnding() && !options.outlastsTheRun;
        const double step = ZB_TRY(nextTry(options, realSeconds() - started, ending, said));
        if (letGo) letGo->unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(step, kThreadPauseSeconds)));
        if (letGo) letGo->lock();
    }
}

std::unique_ptr<LockWait> LockWait::start(FileLock lock, FileLock::Mode mode, Options options, Done done) {
    std::unique_ptr<LockWait> wait(new LockWait(std::move(lock), mode, std::move(options), std::move(done)));
    // The first try comes from the loop, after start() has returned.
    wait->performAfter("try", 0, [w = wait.get()] { w->tryNow(); });
    return wait;
}

std::unique_ptr<LockWait> LockWait::holdOrStart(FileLock lock, FileLock::Mode mode, Options options, Done done) {
    auto settled = tryOnce(lock, mode);
    if (!settled && LockWaitContext::current().runEnding() && !options.outlastsTheRun)
        settled.emplace(runEnded(options));
    if (!settled) return start(std::move(lock), mode, std::move(options), std::move(done));
    done(std::move(*settled));
    return nullptr;
}

LockWait::LockWait(FileLock lock, FileLock::Mode mode, Options options, Done done)
    : lock_(std::move(lock)), mode_(mode), options_(std::move(options)), done_(std::move(done)),
      realTime_(LockWaitContext::current().countsRealTime()), started_(waitClock(realTime_)) {
    if (options_.holdsAppTime) {
        auto& holding = LockWaitContext::current().holding_;
        holding->push_back(this);
        holding_ = holding;
    }
}

LockWait::~LockWait() {
    stopTimer();
    letAppTimeGo();
}

void LockWait::letAppTimeGo() {
    if (const auto holding = holding_.lock()) std::erase(*holding, this);
    holding_.reset();
}

void LockWait::endWithTheRun() {
    if (!done_) return letAppTimeGo();
    cancelPrevious("try");
    tryNow(true);
}

void LockWait::tryNow(bool last) {
    stopTimer();
    LockWaitContext& waits = LockWaitContext::current();
    std::optional<ErrorOr<FileLock>> answer = tryOnce(*lock_, mode_);
    const bool ending = last || (waits.runEnding() && !options_.outlastsTheRun);
    auto step = answer ? ErrorOr<double>(0.0) : nextTry(options_, waitClock(realTime_) - started_, ending, said_);
    if (step.isError()) answer.emplace(step.releaseError());
    if (!answer) return after(step.value());
    // The owner may destroy this wait from inside its callback.
    Done done = std::move(done_);
    lock_.reset();
    letAppTimeGo();
    if (done) done(std::move(*answer));
}

void LockWait::after(double seconds) {
    RunLoop& loop = RunLoop::main();
    // On the loop's own clock, or on a manual one that waits count on, a
    // timer of the loop; in real time beside a manual clock, which stands
    // still then, a system timer that the loop watches (where one is made).
    timerFd_ = realTime_ && loop.isManualClock() ? ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC) : -1;
    if (timerFd_ < 0) return performAfter("try", seconds, [this] { tryNow(); });
    itimerspec due{};
    const double whole = std::floor(seconds);
    due.it_value.tv_sec = static_cast<time_t>(whole);
    due.it_value.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) due.it_value.tv_nsec = 1;  // zero would disarm it
    (void)::timerfd_settime(timerFd_, 0, &due, nullptr);
    timerWatch_ = loop.watchFd(timerFd_, POLLIN, [this](short) { tryNow(); });
}

void LockWait::stopTimer() {
    if (timerWatch_) RunLoop::main().unwatchFd(timerWatch_);
    timerWatch_ = 0;
    if (timerFd_ >= 0) ::close(timerFd_);
    timerFd_ = -1;
}

}  // namespace foundation
