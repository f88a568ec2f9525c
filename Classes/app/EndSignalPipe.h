#pragma once

// An interrupt or a termination request, as a byte on a pipe the run loop
// watches: while one is installed, SIGINT and SIGTERM only write to it. A
// handler, not a blocked mask, since libraries start threads of their own
// before main (WebKit's script engine does), and a thread that had not
// blocked the signals would take one with the default action and end the
// process on the spot. One per process at a time.
#include <functional>

#include "platform/foundation/RunLoop.h"

class EndSignalPipe {
public:
    // Installs the handler (when no pipe could be made the signals keep
    // their default action) and lets the calling thread take the two
    // signals even when the process was started with them blocked: one
    // already waiting then comes at once, and is a byte on the pipe like any
    // later one.
    EndSignalPipe();
    // close().
    ~EndSignalPipe();
    EndSignalPipe(const EndSignalPipe&) = delete;
    EndSignalPipe& operator=(const EndSignalPipe&) = delete;

    // Calls `signalled` on `loop` each time a signal has come.
    void watch(foundation::RunLoop& loop, std::function<void()> signalled);
    // Stops watching; a signal from now on acts as it would on any program.
    void close();

private:
    int readFd_ = -1;
    foundation::RunLoop* loop_ = nullptr;
    foundation::RunLoop::WatchId watch_ = 0;
};
