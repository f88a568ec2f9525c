#pragma once

#include <functional>
#include <memory>
#include <string>

namespace net {

// Opening a URL outside the app (the system's browser or mail client).
class ExternalURL {
public:
    // What opens URLs in place of the system's opener (tests, the headless
    // app), installed in the app context. Optional: without one the system's
    // opener is used.
    class Handler {
    public:
        virtual ~Handler() = default;
        // True when the URL was taken.
        virtual bool openURL(const std::string& url) = 0;
    };
    // A handler made of a function.
    static std::shared_ptr<Handler> handler(std::function<bool(const std::string& url)> open);

    // True when the URL is well formed and the handler (else the system) took
    // it. The system's opener (xdg-open, started without a shell) takes http,
    // https and mailto URLs when a display exists; otherwise the answer is
    // false.
    static bool open(const std::string& url);
};

}  // namespace net
