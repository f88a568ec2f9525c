#pragma once

// Serves GLib's default main context (GTK's and WebKit's events) from our
// main run loop: the context's file descriptors are watched by the run loop
// and its next time-out is a timer file descriptor, so nothing polls in a
// busy loop and the context runs on real time whichever clock the run loop
// uses. Main thread only.

#include <vector>

#include <glib.h>

#include "platform/foundation/RunLoop.h"

namespace web {

class GLibPump {
public:
    // The pump of the default context, made (and the context acquired for
    // this thread) on first use.
    static GLibPump& shared();

    // Serves the context on a later turn of the run loop (after a call that
    // may have given it work without waking it).
    void kick();

private:
    GLibPump();
    void iterate();
    void rewatch(int timeoutMs, bool readyNow);

    GMainContext* context_;
    int timerFd_ = -1;
    bool prepared_ = false;
    gint maxPriority_ = 0;
    std::vector<GPollFD> fds_;
    std::vector<foundation::RunLoop::WatchId> watches_;
    bool inIterate_ = false;
};

}  // namespace web
