#pragma once

// The main run loop driven for tests whose code talks HTTP to a loopback
// server: serving the exchanges in real time, and moving the manual clock
// on in small steps with the exchanges served between them.
#include <algorithm>
#include <functional>

#include "LoopbackServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"

namespace zbtest {

// Serves the loop until every HTTP exchange has finished but those held back
// at `heldAt` (a server's gate; none: every exchange), 10 s of real time at
// the most (the manual clock stands still), then runs what is ready.
inline void serveExchanges(Gate* heldAt = nullptr) {
    auto& loop = foundation::RunLoop::main();
    loop.runUntil([&] { return net::URLConnection::activeCount() <= (heldAt ? heldAt->waiting() : 0); }, 10);
    loop.runUntilIdle();
}

// Moves the manual clock on by `seconds` in steps of at most `step`,
// calling `serve` first and after every step.
inline void advanceServing(double seconds, double step, const std::function<void()>& serve) {
    auto& loop = foundation::RunLoop::main();
    serve();
    const double end = loop.now() + seconds;
    while (loop.now() < end - 1e-9) {
        loop.runFor(std::min(step, end - loop.now()));
        serve();
    }
}

}  // namespace zbtest
