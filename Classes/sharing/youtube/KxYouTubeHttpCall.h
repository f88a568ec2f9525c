#pragma once

// One asynchronous request of the video host's sign-in and API calls (token
// exchange and refresh, the channel check): the answer's status and body, or
// the transport error, reach `done` on the main thread; the call keeps
// itself alive until then. Redirects are not followed (a request carrying a
// secret goes only where it was sent). Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"

class KxYouTubeHttpCall {
public:
    using Done = std::function<void(int status, const std::string& body, const foundation::OptError& error)>;
    static void send(const net::URLRequest& request, Done done);
};
