/*
 * Gives a fuzz input an empty case folder in one private temporary tree, then walks that tree for
 * items that do not belong. The first root() call makes the tree and sets process-wide state (app
 * home, manual clock, log sink), so it has to come before code that relies on them. A violation is
 * printed to standard error and ends in abort().
 */
#include "fuzz/FuzzFolder.h"

#include <stdlib.h>

#include <cstdio>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace fuzzfolder {
namespace {

// Compares whole path components, so /a/bc is not within /a/b, while a path is within itself.
bool within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

[[noreturn]] void landed(const fs::path& path, const char* why) {
    std::fprintf(stderr, "fuzz: %s: %s\n", why, path.c_str());
    abort();
}

}  // namespace

const fs::path& root() {
    static const fs::path folder = [] {
        const char* tmp = ::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zibbo-file-fuzz-XXXXXX";
        if (!::mkdtemp(dir.data())) abort();
        fs::path made(dir);
        if (foundation::AppHome::setHome(made / "home").isError()) abort();
        foundation::RunLoop::main().useManualClock(0.0);
        foundation::Log::setSink([](const std::string&) {});
        if (!std::freopen("/dev/null", "w", stdout)) abort();
        return made;
    }();
    return folder;
}

fs::path freshCase() {
    const fs::path dir = root() / "case";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

void checkNothingLanded(const std::vector<fs::path>& allowed, const std::vector<fs::path>& emptyFolders,
                        const std::vector<fs::path>& links) {
    for (const auto& folder : emptyFolders) {
        std::error_code ec;
        // symlink_status does not follow links, so a folder swapped for a link to an empty one
        // fails too.
        if (!fs::is_directory(fs::symlink_status(folder, ec)) || !fs::is_empty(folder, ec))
            landed(folder, "a folder outside the extraction changed");
    }
    const fs::path home = foundation::AppHome::home();
    const fs::path caseDir = root() / "case";
    for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        // Tested before the allowed places, so an unexpected link fails even inside one of them.
        if (it->is_symlink()) {
            bool known = false;
            for (const auto& link : links) known = known || p == link;
            if (!known) landed(p, "a link was made");
        }
        if (p == caseDir || within(p, home) || within(home, p)) continue;
        bool ok = false;
        // Both directions count because the walk also visits parents: with case/tmp/x allowed,
        // case/tmp has to pass.
        for (const auto& place : allowed) ok = ok || within(p, place) || within(place, p);
        for (const auto& folder : emptyFolders) ok = ok || p == folder;
        if (!ok) landed(p, "something landed outside the extraction");
    }
}

}  // namespace fuzzfolder
