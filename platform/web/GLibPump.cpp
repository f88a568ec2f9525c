/*
 * Spreads one iteration of the GLib context over two turns of the run loop. A round polls the
 * descriptors without waiting, checks and dispatches what the round before prepared, then prepares
 * and queries again and hands the new descriptors and time-out to the run loop. A ready
 * descriptor, the timer or a kick starts the next round, and fds_ and maxPriority_ carry the
 * query's answer over to it.
 */
#include "platform/web/GLibPump.h"

#include <algorithm>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/foundation/TaskRunner.h"

namespace web {

GLibPump& GLibPump::shared() {
    // The default GLib context lives as long as the process; so does its pump.
    static GLibPump* pump = new GLibPump();
    return *pump;
}

GLibPump::GLibPump() : context_(g_main_context_default()) {
    g_main_context_acquire(context_);
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

void GLibPump::kick() {
    foundation::TaskRunner::main().post([this] { iterate(); });
}

void GLibPump::iterate() {
    if (inIterate_) return;  // a GLib callback runs the loop: the outer round continues
    inIterate_ = true;
    if (prepared_) {
        // Fill in what is ready now, then let the context dispatch it.
        if (!fds_.empty()) {
            std::vector<pollfd> p(fds_.size());
            for (size_t i = 0; i < fds_.size(); ++i) p[i] = pollfd{fds_[i].fd, static_cast<short>(fds_[i].events), 0};
            ::poll(p.data(), p.size(), 0);
            for (size_t i = 0; i < fds_.size(); ++i) fds_[i].revents = static_cast<gushort>(p[i].revents);
        }
        prepared_ = false;
        if (g_main_context_check(context_, maxPriority_, fds_.data(), static_cast<gint>(fds_.size())))
            g_main_context_dispatch(context_);
    }
    bool ready = g_main_context_prepare(context_, &maxPriority_);
    gint timeout = -1;
    fds_.resize(std::max<size_t>(fds_.size(), 8));
    gint n;
    // The query returns how many entries it needs, which may be more than fit: with 8 slots and an
    // answer of 11, the array grows to 11 and the query runs again.
    while ((n = g_main_context_query(context_, maxPriority_, &timeout, fds_.data(), static_cast<gint>(fds_.size()))) >
           static_cast<gint>(fds_.size()))
        fds_.resize(static_cast<size_t>(n));
    fds_.resize(static_cast<size_t>(n));
    prepared_ = true;
    rewatch(timeout, ready);
    inIterate_ = false;
}

void GLibPump::rewatch(int timeoutMs, bool readyNow) {
    auto& loop = foundation::RunLoop::main();
    for (auto id : watches_) loop.unwatchFd(id);
    watches_.clear();
    for (const auto& f : fds_) {
        short events = static_cast<short>(f.events & (POLLIN | POLLOUT | POLLPRI));
        if (events == 0) events = POLLIN;
        watches_.push_back(loop.watchFd(f.fd, events, [this](short) { iterate(); }));
    }
    // A zero spec disarms the timer, so an old time-out cannot fire late; 2500 ms becomes 2 s and
    // 500000000 ns.
    itimerspec spec{};
    if (readyNow || timeoutMs == 0) {
        kick();
    } else if (timeoutMs > 0) {
        spec.it_value.tv_sec = timeoutMs / 1000;
        spec.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    }
    ::timerfd_settime(timerFd_, 0, &spec, nullptr);
    if (timeoutMs > 0 && !readyNow) {
        watches_.push_back(loop.watchFd(timerFd_, POLLIN, [this](short) {
            uint64_t expirations;
            // Reading empties the timer; unread, it would stay readable and wake the loop again at
            // once.
            while (::read(timerFd_, &expirations, sizeof expirations) > 0) {
            }
            iterate();
        }));
    }
}

}  // namespace web
