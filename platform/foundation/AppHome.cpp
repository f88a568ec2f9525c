/*
 * Resolves the app's folders from a home and a resource path, each worked out on first use and
 * then kept until a setter replaces it. The subfolder functions start from home() at every call,
 * so they follow setHome() at once. ensureFolders() creates the four folders, moving aside what
 * blocks them, and clears leftover temporaries. One mutex guards both kept paths.
 */
#include "platform/foundation/AppHome.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

#ifndef ZB_DEFAULT_RESOURCES_DIR
#define ZB_DEFAULT_RESOURCES_DIR ""
#endif

namespace foundation {
namespace {

// The entries between the home and its deepest folder ("Library/Caches").
constexpr int kMaxEntriesOnTheWay = 2;

std::mutex gHomeMutex;
std::optional<fs::path> gHome;
std::optional<fs::path> gResources;

fs::path defaultHome() {
    // A variable that is set but empty counts as unset, here and below. With only HOME=/home/me
    // the result is /home/me/.local/share/zibbo; without HOME it starts at /tmp.
    if (const char* env = std::getenv("ZIBBO_HOME"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zibbo";
    const char* h = std::getenv("HOME");
    return fs::path(h && *h ? h : "/tmp") / ".local" / "share" / "zibbo";
}

fs::path defaultResources() {
    if (const char* env = std::getenv("ZIBBO_RESOURCES"); env && *env) return env;
    return ZB_DEFAULT_RESOURCES_DIR;
}

// Makes one of the home's folders, keeping aside what blocks it in the home.
ErrorOr<void> makeHomeFolder(const fs::path& folder, const fs::path& root) {
    // Each entry kept aside frees one name on the way; the way is a few names long.
    for (int kept = 0; kept < kMaxEntriesOnTheWay; ++kept) {
        // Looked up afresh on each pass, since moving one entry changes the way. If a file stands
        // at Library, the first pass moves it aside, the second finds nothing blocking and the
        // loop ends.
        const auto blocking = blockingEntry(folder, root, ItemKind::Folder);
        if (!blocking) break;
        const fs::path aside = ZB_TRY(putAside(*blocking));
        Log::write("kept " + blocking->string() + ", which is no folder, aside as " + aside.filename().string());
    }
    return createFolders(folder);
}

}  // namespace

fs::path AppHome::home() {
    std::lock_guard<std::mutex> lock(gHomeMutex);
    if (!gHome) gHome = defaultHome();
    // Returned by value, so the copy is made under the lock and a later setHome() cannot change it
    // in the caller's hands.
    return *gHome;
}

fs::path AppHome::documents() { return home() / "Documents"; }
fs::path AppHome::caches() { return home() / "Library" / "Caches"; }
fs::path AppHome::tmp() { return home() / "tmp"; }
fs::path AppHome::preferences() { return home() / "Library" / "Preferences"; }

fs::path AppHome::resources() {
    std::lock_guard<std::mutex> lock(gHomeMutex);
    if (!gResources) gResources = defaultResources();
    return *gResources;
}

ErrorOr<void> AppHome::setHome(const fs::path& dir) {
    {
        // The inner scope ends the lock before ensureFolders(), which calls home(); locking this
        // non-recursive mutex twice on one thread would be undefined.
        std::lock_guard<std::mutex> lock(gHomeMutex);
        gHome = dir;
    }
    return ensureFolders();
}

void AppHome::setResources(const fs::path& dir) {
    std::lock_guard<std::mutex> lock(gHomeMutex);
    gResources = dir;
}

ErrorOr<void> AppHome::ensureFolders() {
    const fs::path root = home();
    OptError first;
    for (const auto& folder : {documents(), caches(), tmp(), preferences()}) {
        auto made = makeHomeFolder(folder, root);
        // A failure does not end the loop. If Documents and tmp both fail, the caller gets the
        // error of Documents, which comes first.
        if (made.isError() && !first) first = made.releaseError();
        // What a writer killed in the middle of its file left there.
        for (const auto& left : removeLeftoverTemporaries(folder))
            Log::write("removed " + left.string() + ", which a write cut off left");
    }
    if (first) return *first;
    return {};
}

bool AppHome::isPlainFileName(const std::string& name) {
    // Counted in bytes, not characters: 128 two-byte UTF-8 letters make 256 bytes and are refused.
    constexpr size_t kMaxFileNameBytes = 255;
    return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace foundation
