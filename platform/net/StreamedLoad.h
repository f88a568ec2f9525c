#pragma once

// A blocking HTTP load for worker threads: the answer's head and then its
// body, chunk by chunk as it arrives, go to callbacks on the calling thread,
// and nothing of the body is kept. Either callback may end the load by
// answering false, and another thread may end it through a stop flag. For
// loads on the main thread use URLConnection, which never blocks.
//
// Threads: any thread but the main one (it blocks until the load ends).
// Loads are independent of each other.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/foundation/ErrorOr.h"
#include "platform/net/URLRequest.h"

namespace net {

class StreamedLoad {
public:
    struct Handlers {
        // The final answer's head (redirects are followed). False ends the load.
        std::function<bool(const URLResponse&)> response;
        // The next part of the body. False ends the load.
        std::function<bool(std::string_view)> data;
    };

    // How a load that did not fail ended.
    enum class End {
        Finished,  // the transfer library received the whole answer
        Stopped,   // a callback or the stop flag ended it
    };

    // Runs the load to its end; fails for a transport failure. `stop`, when
    // given, is polled with every part of the answer and while the load waits
    // (the transfer library asks at least about once a second), and its
    // setting ends the load as Stopped. A request that cannot be loaded (not
    // http or https, a control character in the URL) fails at once.
    static foundation::ErrorOr<End> run(const URLRequest& request, const Handlers& handlers,
                                        const std::atomic<bool>* stop = nullptr);
};

}  // namespace net
