#include "platform/foundation/AppHome.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

#ifndef ZB_DEFAULT_RESOURCES_DIR
#define ZB_DEFAULT_RESOURCES_DIR ""
#endif

namespace foundation {
namespace {

std::mutex gHomeMutex;
std::optional<fs::path> gHome;
std::optional<fs::path> gResources;

fs::path defaultHome() {
    if (const char* env = std::getenv("ZIBBO_HOME"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zibbo";
    const char* h = std::getenv("HOME");
    return fs::path(h && *h ? h : "/tmp") / ".local" / "share" / "zibbo";
}

fs::path defaultResources() {
    if (const char* env = std::getenv("ZIBBO_RESOURCES"); env && *env) return env;
    return ZB_DEFAULT_RESOURCES_DIR;
}

}  // namespace

fs::path AppHome::home() {
    std::lock_guard<std::mutex> lock(gHomeMutex);
    if (!gHome) gHome = defaultHome();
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

void AppHome::setHome(const fs::path& dir) {
    {
        std::lock_guard<std::mutex> lock(gHomeMutex);
        gHome = dir;
    }
    ensureFolders();
}

void AppHome::setResources(const fs::path& dir) {
    std::lock_guard<std::mutex> lock(gHomeMutex);
    gResources = dir;
}

void AppHome::ensureFolders() {
    std::error_code ec;
    for (const auto& p : {documents(), caches(), tmp(), preferences()}) fs::create_directories(p, ec);
}

bool AppHome::isPlainFileName(const std::string& name) {
    constexpr size_t kMaxFileNameBytes = 255;
    return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace foundation
