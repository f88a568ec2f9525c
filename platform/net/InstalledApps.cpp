#include "platform/net/InstalledApps.h"

#include <cctype>
#include <mutex>
#include <optional>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"

namespace net {
namespace {

std::mutex gMutex;
std::optional<std::set<std::string>> gInstalled;  // none: the configuration's list

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::set<std::string> configured() {
    std::set<std::string> schemes;
    auto list = foundation::Config::shared().value(InstalledApps::kConfigPointer);
    if (!list.is_array()) return schemes;
    for (const auto& s : list)
        if (s.is_string()) schemes.insert(lower(s.get<std::string>()));
    return schemes;
}

// Callers hold gMutex.
std::set<std::string>& installedLocked() {
    if (!gInstalled) gInstalled = configured();
    return *gInstalled;
}

}  // namespace

std::optional<std::string> InstalledApps::schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
    }
    return lower(url.substr(0, colon));
}

bool InstalledApps::canOpenURL(const std::string& url) {
    auto scheme = schemeOf(url);
    if (!scheme) return false;
    if (*scheme == "http" || *scheme == "https" || *scheme == "mailto") return true;
    for (const auto& own : foundation::Bundle::main().urlSchemes())
        if (lower(own) == *scheme) return true;
    std::lock_guard<std::mutex> lock(gMutex);
    return installedLocked().count(*scheme) != 0;
}

void InstalledApps::setInstalledSchemes(const std::vector<std::string>& schemes) {
    std::lock_guard<std::mutex> lock(gMutex);
    gInstalled.emplace();
    for (const auto& s : schemes) gInstalled->insert(lower(s));
}

void InstalledApps::install(const std::string& scheme) {
    std::lock_guard<std::mutex> lock(gMutex);
    installedLocked().insert(lower(scheme));
}

void InstalledApps::uninstall(const std::string& scheme) {
    std::lock_guard<std::mutex> lock(gMutex);
    installedLocked().erase(lower(scheme));
}

std::vector<std::string> InstalledApps::installedSchemes() {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto& set = installedLocked();
    return {set.begin(), set.end()};
}

void InstalledApps::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gInstalled.reset();
}

}  // namespace net
