#include "Classes/startup/KxPreparationFolders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

foundation::Error preparationFolderError(std::string why) {
    return foundation::Error{KxPreparationFolders::kErrorDomain, 1, std::move(why)};
}

std::string damagedStamp() {
    const auto t = static_cast<std::time_t>(std::floor(foundation::Clock::now()));
    std::tm tm{};
    char buf[32];
    if (!::gmtime_r(&t, &tm) || std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm) == 0) return "unknown";
    return buf;
}

// Renames `path` to `aside` unless something is there already (EEXIST then).
int renameNoReplace(const fs::path& path, const fs::path& aside) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

// Moves what is at `path` to the first free "<name>.damaged-<UTC time>"
// beside it; the name it now has.
foundation::ErrorOr<fs::path> keepAside(const fs::path& path) {
    const std::string base = path.filename().string() + ".damaged-" + damagedStamp();
    int err = EEXIST;
    for (int n = 1; n <= 1000 && err == EEXIST; ++n) {
        const fs::path aside = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        err = renameNoReplace(path, aside);
        if (err == 0) return aside;
    }
    return preparationFolderError("cannot keep " + path.string() + " aside: " + std::strerror(err));
}

}  // namespace

foundation::ErrorOr<void> KxPreparationFolders::clearForFolder(const fs::path& path, Links links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return preparationFolderError("cannot look at " + path.string() + ": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return {};
    struct stat target {};
    if (S_ISLNK(st.st_mode) && links == Links::Followed && ::stat(path.c_str(), &target) == 0 &&
        S_ISDIR(target.st_mode))
        return {};
    const fs::path aside = ZB_TRY(keepAside(path));
    foundation::Log::write("kept " + path.string() + ", which is no folder, aside as " + aside.filename().string());
    return {};
}

foundation::ErrorOr<void> KxPreparationFolders::makeFolder(const fs::path& path, Links links) {
    ZB_TRY(clearForFolder(path, links));
    std::error_code made;
    fs::create_directories(path, made);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return {};
    const std::error_code cause = made ? made : ec;
    return preparationFolderError("cannot create " + path.string() + (cause ? ": " + cause.message() : ""));
}
