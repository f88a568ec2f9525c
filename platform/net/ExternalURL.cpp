#include "platform/net/ExternalURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

extern char** environ;

namespace net {
namespace {

class FunctionHandler : public ExternalURL::Handler {
public:
    explicit FunctionHandler(std::function<bool(const std::string&)> open) : open_(std::move(open)) {}
    bool openURL(const std::string& url) override { return open_ ? open_(url) : false; }

private:
    std::function<bool(const std::string&)> open_;
};

// A scheme (a letter, then letters, digits, "+", "-", "."), ":" and a rest
// without blanks or control characters; URLs with an authority must parse.
bool wellFormed(const std::string& url, std::string* scheme) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size()) return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    *scheme = url.substr(0, colon);
    for (auto& c : *scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (url.compare(colon, 3, "://") == 0) {
        CURLU* u = curl_url();
        if (!u) return false;
        bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
        curl_url_cleanup(u);
        return ok;
    }
    return true;
}

// The openers started and not yet ended, per app context. The app never
// waits for one (a browser may take its time, or keep the opener until it
// closes): the main loop looks every ExternalURL::kOpenerReapInterval
// seconds, while any is left, and reaps those that have ended, so none stays
// behind as a zombie. An opener that failed is logged with the link as
// loggable() gives it. The openers may outlive the app context: those still
// running when it ends are waited for by a thread of their own.
class OpenerReaper {
public:
    static OpenerReaper& current() {
        return *foundation::Context::current().findOrCreate<OpenerReaper>(
            [] { return std::make_shared<OpenerReaper>(); });
    }
    OpenerReaper() = default;
    OpenerReaper(const OpenerReaper&) = delete;
    OpenerReaper& operator=(const OpenerReaper&) = delete;
    ~OpenerReaper() {
        foundation::RunLoop::main().cancelAll(this);
        reap(false);
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_.empty()) return;
        std::thread([left = std::move(running_)] {
            for (const auto& opener : left)
                while (::waitpid(opener.first, nullptr, 0) < 0 && errno == EINTR) {
                }
        }).detach();
    }
    void add(pid_t pid, std::string link) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_.emplace_back(pid, std::move(link));
        }
        arm();
    }

private:
    void arm() {
        auto& loop = foundation::RunLoop::main();
        if (!loop.hasPending(this, "reap"))
            loop.performAfter(this, "reap", ExternalURL::kOpenerReapInterval, [this] { reap(true); });
    }
    void reap(bool rearm) {
        bool left = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = running_.begin(); it != running_.end();) {
                int status = 0;
                const pid_t r = ::waitpid(it->first, &status, WNOHANG);
                if (r == 0 || (r < 0 && errno == EINTR)) {
                    ++it;
                    continue;
                }
                // Ended (or, ECHILD, no longer ours to wait for).
                if (r > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                    const std::string how = WIFEXITED(status)
                                                ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                                : "ended by signal " + std::to_string(WTERMSIG(status));
                    foundation::Log::write("ExternalURL: xdg-open " + how + " for " + it->second);
                }
                it = running_.erase(it);
            }
            left = !running_.empty();
        }
        if (left && rearm) arm();
    }

    std::mutex mutex_;
    std::vector<std::pair<pid_t, std::string>> running_;
};

bool systemOpen(const std::string& url, const std::string& scheme) {
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) return false;
    // The URL is the opener's one argument, never read by a shell; a parsed
    // URL starts with its scheme, so it cannot pass for an option.
    std::string prog = "xdg-open";
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // The opener (and the browser it may start) gets none of the app's open
    // files.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int failed = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    OpenerReaper::current().add(pid, ExternalURL::loggable(url));
    return true;
}

}  // namespace

bool ExternalURL::open(const std::string& url) {
    std::string scheme;
    if (!wellFormed(url, &scheme)) return false;
    if (auto handler = foundation::Context::current().find<Handler>()) return handler->openURL(url);
    return systemOpen(url, scheme);
}

bool ExternalURL::isOutsideLink(const std::string& url, std::initializer_list<std::string_view> alsoAllowed) {
    std::string scheme;
    if (!wellFormed(url, &scheme)) return false;
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return true;
    for (auto allowed : alsoAllowed)
        if (scheme == allowed) return true;
    return false;
}

bool ExternalURL::openLink(const std::string& url, std::string_view who,
                           std::initializer_list<std::string_view> alsoAllowed) {
    if (isOutsideLink(url, alsoAllowed)) return open(url);
    // The scheme as written up to the first ":", when it looks like one.
    std::string scheme;
    const auto colon = url.find(':');
    if (colon != std::string::npos && colon <= 32) {
        scheme = url.substr(0, colon);
        for (unsigned char c : scheme)
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
                scheme.clear();
                break;
            }
    }
    foundation::Log::write(std::string(who) + ": a link of scheme \"" + scheme + "\" was not opened: " + loggable(url));
    return false;
}

std::string ExternalURL::loggable(const std::string& url) {
    constexpr size_t kMax = 120;
    std::string text = url.substr(0, url.find_first_of("?#"));
    // User info: between "//" and the last "@" of the authority.
    if (auto slashes = text.find("//"); slashes != std::string::npos) {
        const size_t start = slashes + 2;
        const size_t end = std::min(text.find('/', start), text.size());
        const auto at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= start && at < end) text.erase(start, at + 1 - start);
    }
    for (auto& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) c = '?';
    }
    if (text.size() > kMax) {
        // Not inside a UTF-8 sequence.
        size_t cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return text;
}

std::shared_ptr<ExternalURL::Handler> ExternalURL::handler(std::function<bool(const std::string&)> open) {
    return std::make_shared<FunctionHandler>(std::move(open));
}

}  // namespace net
