/*
 * Looks up sharing texts in the configuration held by the shared RivuDodiRidi, and prepares texts
 * for use by filling placeholders or escaping HTML. The configuration is asked for anew on each
 * lookup.
 */
#include "Classes/sharing/KxSharingTexts.h"

#include "Classes/character/RivuDodiRidi.h"

namespace {

// A value that isn't a string counts as missing, so find goes on to its next fallback instead of
// throwing.
std::optional<std::string> textIn(const nlohmann::json& group, const std::string& key) {
    if (!group.is_object()) return std::nullopt;
    auto it = group.find(key);
    if (it != group.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> KxSharingTexts::find(const std::string& group, const std::string& key) {
    const nlohmann::json& texts = RivuDodiRidi::sharedRivuDodiRidi().sharingPromoText();
    if (!texts.is_object() || texts.empty()) return std::nullopt;
    auto g = texts.find(group);
    if (g != texts.end() && g->is_object()) {
        if (auto t = textIn(*g, key)) return t;
        if (auto t = textIn(*g, "default")) return t;
    }
    auto d = texts.find("default");
    if (d == texts.end()) return std::nullopt;
    if (auto t = textIn(*d, key)) return t;
    return textIn(*d, "default");
}

std::string KxSharingTexts::replacingPlaceholder(const std::string& text, const std::string& substitute) {
    std::string out;
    std::size_t from = 0;
    // With "Hi %s!" the marker is at 3: "Hi " and the substitute are appended, the search resumes
    // at 5, and the tail "!" is added after the loop.
    for (std::size_t at; (at = text.find("%s", from)) != std::string::npos; from = at + 2) {
        out.append(text, from, at - from);
        out += substitute;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string KxSharingTexts::htmlEscaped(const std::string& text) {
    std::string out;
    // One pass over the input keeps the ampersand of an inserted entity from being escaped a
    // second time.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}
