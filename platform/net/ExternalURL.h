#pragma once

#include <functional>
#include <string>

namespace net {

// Opening a URL outside the app (the system's browser or mail client).
class ExternalURL {
public:
    using Handler = std::function<bool(const std::string& url)>;

    // True when the URL is well formed and the system took it. By default the
    // desktop's opener (xdg-open, started without a shell) takes http, https
    // and mailto URLs when a display exists; otherwise the answer is false.
    static bool open(const std::string& url);
    // Replaces the system's opener (tests, the headless app); an empty
    // handler restores it.
    static void setHandler(Handler handler);
};

}  // namespace net
