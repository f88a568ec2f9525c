/*
 * Translates a text through one JSON table per language, read from disk on first use and kept in
 * the app context. A lookup walks the user's languages in order, tries the full tag and then its
 * base, and falls back to the key itself. One mutex covers the whole lookup, file reading
 * included, as well as the clearing of the tables, so a table cannot vanish while a lookup still
 * reads it.
 */
#include "platform/foundation/Files.h"
#include "platform/foundation/LocalizedStrings.h"

#include <cctype>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"

namespace foundation {

namespace {

struct Tables {
    std::mutex mutex;
    // By file path; an unreadable or missing table is an empty object.
    std::map<std::string, nlohmann::json> byPath;
};

// The caller holds tables.mutex for as long as it uses the result, which may point into byPath.
// Adding further tables leaves that reference valid, as map nodes don't move; reload() ends it.
const nlohmann::json& table(Tables& tables, const std::string& language) {
    // Language names come from the system; keep them to plain tags.
    for (char c : language)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            static const nlohmann::json empty = nlohmann::json::object();
            return empty;
        }
    const auto path = (AppHome::resources() / LocalizedStrings::kFolder / (language + ".json")).string();
    auto it = tables.byPath.find(path);
    if (it != tables.byPath.end()) return it->second;
    nlohmann::json values = nlohmann::json::object();
    if (auto text = readFile(path); text.hasValue()) {
        // With exceptions off, broken JSON gives a discarded value, which is_object() rejects like
        // an array or a number.
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (parsed.is_object()) values = std::move(parsed);
        else Log::write("LocalizedStrings: " + path + " is not a JSON object; ignored");
    }
    // A failed read is stored as well, so a missing file is not tried again before reload().
    return tables.byPath.emplace(path, std::move(values)).first->second;
}

}  // namespace

std::string LocalizedStrings::get(const std::string& key) {
    auto& tables = Context::current().object<Tables>();
    std::lock_guard<std::mutex> lock(tables.mutex);
    for (const auto& language : DeviceProfile::current().preferredLanguages) {
        if (language.empty()) continue;
        std::vector<std::string> candidates{language};
        auto dash = language.find_first_of("-_");
        if (dash != std::string::npos) candidates.push_back(language.substr(0, dash));
        for (const auto& candidate : candidates) {
            const auto& t = table(tables, candidate);
            auto it = t.find(key);
            if (it != t.end() && it->is_string()) return it->get<std::string>();
        }
        // The user's first language with an English base ends the search.
        if (language == "en" || language.rfind("en-", 0) == 0) break;
    }
    return key;
}

void LocalizedStrings::reload() {
    auto& tables = Context::current().object<Tables>();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.byPath.clear();
}

}  // namespace foundation
