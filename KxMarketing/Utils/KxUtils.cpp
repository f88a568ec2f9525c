/*
 * Answers questions about the device and the app, builds paths in the app's folders, writes JSON
 * text and moves folder contents. The two migration calls share migrate(), which puts the old
 * folder in place of the new one, makes sure a folder is there and flags it last. Flagging by URL
 * turns the URL into a path and goes on to the path form. File failures come back as false, none
 * or a log line. The answer of isJailBroken() is worked out once and then kept.
 */
#include "KxMarketing/Utils/KxUtils.h"

#include <sys/xattr.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Holds tzset() and the later read of the process-wide ::timezone together; it orders only threads
// that come through getTimeZoneOffsetNumber().
std::mutex gTimeMutex;

// Walks nested objects and lists to any depth and stops at the first value JSON has no form for;
// empty containers pass.
bool onlyJsonValues(const json& v) {
    switch (v.type()) {
        case json::value_t::object:
            for (const auto& item : v) if (!onlyJsonValues(item)) return false;
            return true;
        case json::value_t::array:
            for (const auto& item : v) if (!onlyJsonValues(item)) return false;
            return true;
        case json::value_t::binary:
        case json::value_t::discarded:
            return false;
        default:
            return true;
    }
}

// The path of a "file://" URL ("file:///a%20b" -> "/a b"); none otherwise.
std::optional<std::string> filePathOfUrl(const std::string& url) {
    const std::string scheme = "file://";
    if (!foundation::startsWithIgnoringAsciiCase(url, scheme)) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    // Nine characters go and the slash stays: "localhost/a" becomes "/a". Another host name fails
    // the next check, as its text does not begin with a slash.
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    // The query is cut while the text is still encoded, so an escaped "%3F" remains part of the
    // path.
    auto path = foundation::percentDecode(net::URLParts::withoutQuery(rest), foundation::PercentDecoding::StrictUtf8);
    // A path with a NUL would end early once passed on as a C string and name another file.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// The items of a folder; false when it cannot be listed.
bool listFolder(const fs::path& folder, std::vector<fs::path>& items) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end;) {
        items.push_back(it->path());
        it.increment(ec);
        // A failed step also ends the iteration, so without this check a partial list would pass
        // for a complete one.
        if (ec) return false;
    }
    return true;
}

// A folder name fixed in code: one plain path component.
void migrate(const std::string& name, const fs::path& fromRoot, const fs::path& toRoot) {
    // Checked before the name is joined to either root, so the paths below stay directly inside
    // them.
    if (!foundation::AppHome::isPlainFileName(name)) return;
    fs::path from = fromRoot / name;
    fs::path to = toRoot / name;
    std::error_code ec;
    // Without an old folder the target keeps its content. A failed replacement is logged and the
    // target is still created and flagged.
    if (fs::exists(from, ec))
        if (auto moved = foundation::replaceItem(from, to); moved.isError()) foundation::Log::write(moved.error().message);
    if (auto made = foundation::createFolders(to); made.isError()) {
        foundation::Log::write(made.error().message);
        return;
    }
    KxUtils::addSkipBackupAttributeToItemAtPath(to.string());
}

}  // namespace

// Takes the zone's current offset and swaps in the standard one during daylight saving. For New
// York in summer tm_gmtoff is -14400 and ::timezone is 18000, so the result is -18000, the same as
// in winter.
int KxUtils::getTimeZoneOffsetNumber() {
    std::time_t now = static_cast<std::time_t>(foundation::Clock::now());
    // localtime_r() need not read the zone settings itself, so tzset() comes first, under the same
    // lock as the read of ::timezone.
    std::lock_guard<std::mutex> lock(gTimeMutex);
    ::tzset();
    std::tm local{};
    if (!::localtime_r(&now, &local)) return 0;
    long offset = local.tm_gmtoff;
    if (local.tm_isdst > 0) {
        // The zone's standard offset (glibc keeps it west-positive).
        offset = -::timezone;
    }
    return static_cast<int>(offset);
}

bool KxUtils::isMultitaskingApp() {
    if (!foundation::DeviceProfile::current().multitaskingSupported) return false;
    json info = foundation::Bundle::main().info();
    auto it = info.find("UIApplicationExitsOnSuspend");
    if (it == info.end()) return true;
    if (it->is_boolean()) return !it->get<bool>();
    // Must come before the is_number() test, which also accepts floats: 0.5 would be cut to 0
    // there and count as false.
    if (it->is_number_float()) return it->get<double>() == 0.0;
    if (it->is_number()) return it->get<long long>() == 0;
    return true;  // not a number
}

bool KxUtils::isRetinaDisplay() {
    const auto& profile = foundation::DeviceProfile::current();
    // An exact comparison: a scale of 3.0 answers false.
    return profile.supportsDisplayLinks && profile.scale == 2.0;
}

const std::vector<std::string>& KxUtils::jailBreakProbePaths() {
    // Files a modified phone system installs; none of them exists on an
    // unmodified system.
    static const std::vector<std::string> paths{
        "/Applications/Cydia.app",
        "/Library/MobileSubstrate/MobileSubstrate.dylib",
        "/private/var/lib/apt/",
        "/private/var/stash",
        "/usr/libexec/cydia",
        "/usr/sbin/frida-server",
    };
    return paths;
}

bool KxUtils::anyPathExists(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        std::error_code ec;
        // The error-code form keeps a failed lookup from throwing.
        if (fs::exists(p, ec)) return true;
    }
    return false;
}

bool KxUtils::isJailBroken() {
    static std::once_flag once;
    static bool answer = false;
    // Threads that arrive during the first probe wait for its answer; files that appear later do
    // not change it.
    std::call_once(once, [] { answer = anyPathExists(jailBreakProbePaths()); });
    return answer;
}

std::string KxUtils::getBundleID() { return foundation::Bundle::main().identifier(); }

std::string KxUtils::getDurationStringInMs(double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", seconds * 1000.0);
    return buf;
}

// Checks the top level, then the nested values, and leaves the encoding of texts to dump(), which
// throws on bad UTF-8.
std::optional<std::string> KxUtils::jsonStringWithObject(const json& object) {
    if (!object.is_object() && !object.is_array()) return std::nullopt;
    if (!onlyJsonValues(object)) return std::nullopt;
    try {
        return object.dump();
    } catch (const json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

// The component must be relative: an absolute one replaces the folder when joined. The same holds
// for cachesPath() and tempPath().
std::string KxUtils::documentsPath(const std::string& component) {
    return (foundation::AppHome::documents() / component).string();
}

std::string KxUtils::cachesPath(const std::string& component) {
    return (foundation::AppHome::caches() / component).string();
}

std::string KxUtils::tempPath(const std::string& component) {
    return (foundation::AppHome::tmp() / component).string();
}

// Nothing is rolled back: items moved before a failure stay in the target. An empty source gives
// true, and the source folder itself remains.
bool KxUtils::moveDirectoryContentOfPath(const std::string& source, const std::string& target) {
    std::vector<fs::path> items;
    // The whole list is taken before the first move, so the moves cannot disturb the directory
    // iteration.
    if (!listFolder(source, items)) return false;
    std::error_code ec;
    for (const auto& item : items) {
        fs::path dest = fs::path(target) / item.filename();
        // Looks at the link itself, so a symbolic link whose target is gone still counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(dest, ec))) return false;
        if (auto moved = foundation::moveItem(item, dest); moved.isError()) {
            foundation::Log::write(moved.error().message);
            return false;
        }
    }
    return true;
}

bool KxUtils::addSkipBackupAttributeToItemAtPath(const std::string& path) {
    const char one = 1;
    // Flags of 0 create the attribute or overwrite it, so flagging an item twice succeeds as well.
    return ::setxattr(path.c_str(), kSkipBackupAttribute, &one, 1, 0) == 0;
}

bool KxUtils::addSkipBackupAttributeToItemAtURL(const std::string& url) {
    auto path = filePathOfUrl(url);
    return path && addSkipBackupAttributeToItemAtPath(*path);
}

void KxUtils::migrateToCachesAndFlagDoNotBackup(const std::string& name) {
    migrate(name, foundation::AppHome::documents(), foundation::AppHome::caches());
}

void KxUtils::migrateToDocumentsAndFlagDoNotBackup(const std::string& name) {
    migrate(name, foundation::AppHome::caches(), foundation::AppHome::documents());
}
