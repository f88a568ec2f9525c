/*
 * Decides whether a URL can be opened by its scheme, and holds the set of installed schemes the
 * answer falls back on. The set sits in the current app context and is filled from the
 * configuration when first needed, unless setInstalledSchemes() has filled it before. Schemes are
 * lower-cased on their way in, and the set is read and changed under the mutex beside it.
 */
#include "platform/foundation/Text.h"
#include "platform/net/InstalledApps.h"

#include <cctype>
#include <mutex>
#include <optional>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/net/URLParts.h"

namespace net {
namespace {

// The installed apps of the current app context.
struct Installed {
    std::mutex mutex;
    std::optional<std::set<std::string>> schemes;  // none: the configuration's list
};

Installed& installed() { return foundation::Context::current().object<Installed>(); }

std::set<std::string> configured() {
    std::set<std::string> schemes;
    auto list = foundation::Config::shared().value(InstalledApps::kConfigPointer);
    // A value that is not an array counts as no installed apps, and entries that are not text are
    // skipped.
    if (!list.is_array()) return schemes;
    for (const auto& s : list)
        if (s.is_string()) schemes.insert(foundation::asciiLower(s.get<std::string>()));
    return schemes;
}

// Callers hold the mutex of `st`.
std::set<std::string>& installedLocked(Installed& st) {
    // An empty list also engages the optional, so the configuration is read at most once per
    // context.
    if (!st.schemes) st.schemes = configured();
    return *st.schemes;
}

}  // namespace

bool InstalledApps::canOpenURL(const std::string& url) {
    auto scheme = URLParts::schemeOf(url);
    if (!scheme) return false;
    if (*scheme == "http" || *scheme == "https" || *scheme == "mailto") return true;
    for (const auto& own : foundation::Bundle::main().urlSchemes())
        if (foundation::asciiLower(own) == *scheme) return true;
    auto& st = installed();
    std::lock_guard<std::mutex> lock(st.mutex);
    return installedLocked(st).count(*scheme) != 0;
}

void InstalledApps::setInstalledSchemes(const std::vector<std::string>& schemes) {
    auto& st = installed();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Starts from an empty set, so an empty `schemes` means no installed apps, not a return to the
    // configuration.
    st.schemes.emplace();
    for (const auto& s : schemes) st.schemes->insert(foundation::asciiLower(s));
}

void InstalledApps::install(const std::string& scheme) {
    auto& st = installed();
    std::lock_guard<std::mutex> lock(st.mutex);
    installedLocked(st).insert(foundation::asciiLower(scheme));
}

void InstalledApps::uninstall(const std::string& scheme) {
    auto& st = installed();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Loads the configured schemes first if need be, so that removing one keeps the others.
    installedLocked(st).erase(foundation::asciiLower(scheme));
}

std::vector<std::string> InstalledApps::installedSchemes() {
    auto& st = installed();
    std::lock_guard<std::mutex> lock(st.mutex);
    const auto& set = installedLocked(st);
    return {set.begin(), set.end()};
}

}  // namespace net
