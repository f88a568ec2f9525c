#pragma once

// Links a server may name for the app to open outside itself, generated one
// per kind of scheme, for the tables of the paths that open them. Every link
// carries a token in its query, which must never reach the log. Only http,
// https and mailto leave the app; the store's scheme only as the rate link.
#include <string>
#include <vector>

#include "platform/foundation/Log.h"

namespace zbtest {

struct OutsideLinkCase {
    std::string kind;  // what the case stands for
    std::string url;
    bool opens;  // leaves the app by the one rule (without the store's scheme)
};

inline constexpr const char* kOutsideLinkToken = "tok3n5ecret";

// `tag` tells the links of one path from another's.
inline std::vector<OutsideLinkCase> outsideLinkCases(const std::string& tag = "x") {
    const std::string q = std::string("?t=") + kOutsideLinkToken;
    struct Form {
        const char* kind;
        std::string scheme;
        std::string rest;
        bool opens;
        std::string query = {};  // in place of "?t=" and the token
    };
    const std::vector<Form> forms = {
        {"http", "http", "//promo.example/" + tag, true},
        {"https, any case", "HTTPS", "//promo.example/" + tag, true},
        // A mail link keeps only the headers a mail needs.
        {"mailto", "mailto", "cat+" + tag + "@example.com", true, std::string("?subject=") + kOutsideLinkToken},
        {"javascript", "javascript", "alert(document.cookie)//" + tag, false},
        {"javascript, mixed case", "JavaScript", "void(0)//" + tag, false},
        {"vbscript", "vbscript", "msgbox(\"" + tag + "\")", false},
        {"file", "file", "///etc/passwd/" + tag, false},
        {"data", "data", "text/html;base64,PHNjcmlwdD4=/" + tag, false},
        {"an unknown scheme", "kxunknown", "//do/" + tag, false},
        {"the store's scheme", "itms-apps", "//apps.storefront.example/app/id12345/" + tag, false},
        {"the app's own scheme", "kxzibbo", "//info/" + tag, false},
    };
    std::vector<OutsideLinkCase> out;
    for (const auto& f : forms) out.push_back({f.kind, f.scheme + ":" + f.rest + (f.query.empty() ? q : f.query), f.opens});
    return out;
}

// The log lines written while it lives.
class OutsideLinkLog {
public:
    OutsideLinkLog() {
        foundation::Log::setSink([this](const std::string& line) { lines_.push_back(line); });
    }
    ~OutsideLinkLog() { foundation::Log::setSink(nullptr); }
    OutsideLinkLog(const OutsideLinkLog&) = delete;
    OutsideLinkLog& operator=(const OutsideLinkLog&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    // Lines that report a link not opened.
    std::vector<std::string> dropped() const {
        std::vector<std::string> out;
        for (const auto& l : lines_)
            if (l.find("was not opened") != std::string::npos) out.push_back(l);
        return out;
    }
    bool leaksToken() const {
        for (const auto& l : lines_)
            if (l.find(kOutsideLinkToken) != std::string::npos) return true;
        return false;
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace zbtest
