#pragma once

// An interrupt or a termination request, as a byte on a pipe the run loop
// watches: while one is installed, SIGINT and SIGTERM only write to it. A
// handler, not a blocked mask, since libraries start threads of their own
// before main (WebKit's script engine does), and a thread that had not
// blocked the signals would take one with the default action and end the
// process on the spot. A signal the process was started with ignored (a
// script's `zibbo &` ignores SIGINT) stays ignored. One per process at a
// time.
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
    // Installs the handler before any object is made, for a program that
    // takes the two signals from before its libraries' own start-up code
    // runs (called from the executable's .preinit_array; it needs nothing
    // initialised). The first EndSignalPipe made afterwards takes over the
    // pipe and the handler it installed.
    static void installEarly();
    // close(). Unless endWith() was called, the two signals get back the
    // actions they had before.
    ~EndSignalPipe();
    EndSignalPipe(const EndSignalPipe&) = delete;
    EndSignalPipe& operator=(const EndSignalPipe&) = delete;

    // Calls `signalled` on `loop` each time a signal has come.
    void watch(foundation::RunLoop& loop, std::function<void()> signalled);
    // Stops watching and closes the pipe: its read end is closed, and its
    // write end's number is given to /dev/null for the rest of the process,
    // as a handler running on another thread may still write to it; no file
    // opened later takes that number. The handler stays: a signal from now
    // on is taken and dropped, as the run is already ending, until endWith().
    void close();
    // The process ends with `status` (its summary says so): a signal from
    // now on, until the process has ended, ends it at once with `status`
    // rather than by the signal.
    void endWith(int status);

private:
    int readFd_ = -1;
    bool installed_ = false;
    bool ending_ = false;
    foundation::RunLoop* loop_ = nullptr;
    foundation::RunLoop::WatchId watch_ = 0;
};
