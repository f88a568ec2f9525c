/*
 * Clears the way for a folder and makes it, moving aside whatever else holds its name and passing
 * errors back to the caller.
 */
#include "Classes/startup/KxPreparationFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

foundation::Error preparationFolderError(std::string why) {
    return foundation::Error{KxPreparationFolders::kErrorDomain, 1, std::move(why)};
}

}  // namespace

foundation::ErrorOr<void> KxPreparationFolders::clearForFolder(const fs::path& path, Links links) {
    struct stat st {};
    // lstat looks at the entry itself, so a link is seen as a link and `links` can decide how it
    // counts.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return preparationFolderError("cannot look at " + path.string() + ": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return {};
    struct stat target {};
    // stat follows the link and fails on a dangling one, which is then put aside like a file.
    // Under KeptAside even a link to a folder is moved.
    if (S_ISLNK(st.st_mode) && links == Links::Followed && ::stat(path.c_str(), &target) == 0 &&
        S_ISDIR(target.st_mode))
        return {};
    const fs::path aside = ZB_TRY(foundation::putAside(path));
    foundation::Log::write("kept " + path.string() + ", which is no folder, aside as " + aside.filename().string());
    return {};
}

foundation::ErrorOr<void> KxPreparationFolders::makeFolder(const fs::path& path, Links links) {
    // Must come first, since no folder can be made where a file stands.
    ZB_TRY(clearForFolder(path, links));
    // A failure names what stands in the way (a file or a link to nothing
    // above the folder, the home itself among them) or the system's reason.
    if (auto made = foundation::createFolders(path); made.isError())
        return preparationFolderError(made.error().message);
    return {};
}
