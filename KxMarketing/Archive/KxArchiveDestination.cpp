/*
 * Checks and creates folders below one root, remembering each success so that later entries in the
 * same folder skip the system calls. folderInside and makeFolders both call themselves on the
 * parent path until it is empty, then settle their own level on the way back. Failures aren't
 * remembered, so a later call tests them again.
 */
#include "KxMarketing/Archive/KxArchiveDestination.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "KxMarketing/Archive/KxArchivePaths.h"

namespace fs = std::filesystem;

KxArchiveDestination::KxArchiveDestination(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(root_, ec);
    if (!ec) resolvedRoot_ = std::move(resolved);
}

bool KxArchiveDestination::folderInside(const fs::path& relative) {
    if (!resolvedRoot_) return false;
    if (relative.empty() || inside_.count(relative)) return true;
    // The folder above first: a folder is inside when the one above it is
    // and it is no link (a plain folder, a file, or nothing yet). Only a
    // link already in the destination is resolved, whole.
    if (!folderInside(relative.parent_path())) return false;
    // lstat describes the link itself; stat would follow it and the link test would never hold.
    struct stat st {};
    const fs::path path = root_ / relative;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (ec || !KxArchivePaths::liesIn(resolved, *resolvedRoot_)) return false;
    }
    inside_.insert(relative);
    return true;
}

foundation::ErrorOr<void> KxArchiveDestination::makeFolders(const fs::path& relative) {
    const auto cannot = [](const fs::path& path, int err) {
        return foundation::Error{kErrorDomain, err, "cannot create " + path.string() + ": " + std::strerror(err)};
    };
    if (relative.empty()) {
        if (rootMade_) return {};
        std::error_code ec;
        fs::create_directories(root_, ec);
        // The folder's presence decides, not ec; ENOTDIR stands in when no error was reported.
        if (!fs::is_directory(root_)) return cannot(root_, ec ? ec.value() : ENOTDIR);
        rootMade_ = true;
        return {};
    }
    if (made_.count(relative)) return {};
    ZB_TRY(makeFolders(relative.parent_path()));
    const fs::path path = root_ / relative;
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int err = errno;
        struct stat st {};
        if (err != EEXIST) return cannot(path, err);
        // EEXIST also covers files and links. stat follows links, so a link to a folder passes, a
        // plain file gives ENOTDIR and a dangling link reports stat's own error.
        if (::stat(path.c_str(), &st) != 0) return cannot(path, errno);
        if (!S_ISDIR(st.st_mode)) return cannot(path, ENOTDIR);
    }
    made_.insert(relative);
    return {};
}
