#include "platform/net/ExternalURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/WorkerThreads.h"
#include "platform/net/URLParts.h"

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
    auto parsed = URLParts::schemeOf(url);
    const auto colon = url.find(':');
    if (!parsed || colon + 1 >= url.size()) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    *scheme = std::move(*parsed);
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
// running when it ends are waited for by a worker thread.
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
        foundation::WorkerThreads::shared().post([left = std::move(running_)] {
            for (const auto& opener : left)
                while (::waitpid(opener.first, nullptr, 0) < 0 && errno == EINTR) {
                }
        });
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

// The headers a mail link may hand to the mail client; others ("attach",
// "attachment", "from", ...) could make the client attach a local file or
// send on its own.
bool allowedMailHeader(const std::string& name) {
    return name == "to" || name == "cc" || name == "bcc" || name == "subject" || name == "body";
}

// Every byte of `text` escaped but the unreserved ones and `keep`, so that no
// separator ("?", "&", ";", "#", "=") is left for a client to split at.
std::string mailPercentEncode(const std::string& text, std::string_view keep = {}) {
    return foundation::percentEncode(text, foundation::ByteSet::unreserved().with(keep));
}

// A header name from a link fit for the log: control characters as "?", at
// most 40 characters.
std::string loggableHeaderName(std::string name) {
    if (name.size() > 40) name = name.substr(0, 40) + "...";
    for (auto& c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) c = '?';
    }
    return name;
}

// A mail link with only the headers a mail client needs: the addresses
// before "?" and the allowed headers after it, each re-escaped so that the
// client sees exactly these; every other header is dropped and its name
// logged (never its value).
std::string cleanMailLink(const std::string& url) {
    const size_t colon = url.find(':');
    const size_t question = url.find('?', colon);
    const std::string to = url.substr(colon + 1, question == std::string::npos ? std::string::npos : question - colon - 1);
    std::string out = url.substr(0, colon + 1) + mailPercentEncode(foundation::percentDecode(to).value(), "@,+!$'*:");
    if (question == std::string::npos) return out;
    std::string kept;
    std::vector<std::string> dropped;
    std::string_view fields = std::string_view(url).substr(question + 1);
    while (!fields.empty()) {
        const size_t amp = fields.find('&');
        const std::string_view field = fields.substr(0, amp);
        fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
        if (field.empty()) continue;
        const size_t eq = field.find('=');
        const std::string name = foundation::asciiLower(foundation::percentDecode(field.substr(0, eq)).value());
        if (!allowedMailHeader(name)) {
            dropped.push_back("\"" + loggableHeaderName(name) + "\"");
            continue;
        }
        const std::string value =
            eq == std::string_view::npos ? std::string() : foundation::percentDecode(field.substr(eq + 1)).value();
        kept += (kept.empty() ? "?" : "&") + name + "=" + mailPercentEncode(value);
    }
    if (!dropped.empty()) {
        std::string names;
        for (const auto& n : dropped) names += (names.empty() ? "" : ", ") + n;
        foundation::Log::write("ExternalURL: a mail link's header(s) " + names + " left out: " +
                               ExternalURL::loggable(url));
    }
    return out + kept;
}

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
    const std::string link = scheme == "mailto" ? cleanMailLink(url) : url;
    if (auto handler = foundation::Context::current().find<Handler>()) return handler->openURL(link);
    return systemOpen(link, scheme);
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
    // The scheme, when it looks like one and is short.
    std::string scheme = URLParts::schemeOf(url).value_or("");
    if (scheme.size() > 32) scheme.clear();
    foundation::Log::write(std::string(who) + ": a link of scheme \"" + scheme + "\" was not opened: " + loggable(url));
    return false;
}

std::string ExternalURL::loggable(const std::string& url) {
    constexpr size_t kMax = 120;
    std::string text = URLParts::withoutQuery(url);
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
        text = std::string(foundation::utf8PrefixWithinBytes(text, kMax)) + "...";
    }
    return text;
}

std::shared_ptr<ExternalURL::Handler> ExternalURL::handler(std::function<bool(const std::string&)> open) {
    return std::make_shared<FunctionHandler>(std::move(open));
}

}  // namespace net
