#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// Opening a URL outside the app (the system's browser or mail client).
// Called on the main thread; it never waits for the browser.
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
    // false. The answer comes once the opener has started: it runs on its own
    // and the main loop reaps it when it ends (logging an opener that
    // failed). A mail link goes on with only the headers "to", "cc", "bcc",
    // "subject" and "body" (names in any case, values re-escaped); any other
    // ("attach", "attachment", ...) is left out and its name logged.
    static bool open(const std::string& url);
    // How often the main loop looks for openers that have ended.
    static constexpr double kOpenerReapInterval = 1.0;

    // --- links named by a server ---
    // The one rule for every link the app opens outside itself on a server's
    // word (news items and the news alert, the web pages' links, the update
    // banner, the rate link): the link is well formed (as for open()) and its
    // scheme, case ignored, is "http", "https" or "mailto", or one of
    // `alsoAllowed` (lower case: the store's scheme for the review link).
    // "javascript:", "vbscript:", "file:", "data:" and every other scheme
    // (the app's own included) fail it.
    static bool isOutsideLink(const std::string& url, std::initializer_list<std::string_view> alsoAllowed = {});
    // open() for a link that passes isOutsideLink(). Any other link is not
    // opened and the answer is false: one line in the log names `who`, the
    // link's scheme and the link as loggable() gives it.
    static bool openLink(const std::string& url, std::string_view who,
                         std::initializer_list<std::string_view> alsoAllowed = {});
    // A link's text fit for a log: without user info, query or fragment
    // (they may carry tokens), control characters as "?", at most 120
    // characters ("..." marks a cut).
    static std::string loggable(const std::string& url);
};

}  // namespace net
