#include "platform/net/ExternalURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <curl/curl.h>

#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"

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
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
