#pragma once

// The folder an archive is unpacked into, for the one worker thread that
// unpacks it: its real path is resolved once, and each folder the entries
// need is checked (the links already there resolved) and made once, however
// many entries it holds. The checks are KxArchivePaths::resolvesInside's.
// Nothing but the extraction itself may change the folder meanwhile (it
// writes links as plain files, so no entry makes a link that a later one
// could follow).

#include <filesystem>
#include <optional>
#include <set>

#include "platform/foundation/ErrorOr.h"

class KxArchiveDestination {
public:
    static constexpr const char* kErrorDomain = "KxArchiveDestination";

    explicit KxArchiveDestination(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Whether the folder `relative` (a safe relative path; empty: the root),
    // with the links of its existing part resolved, lies inside the root.
    bool folderInside(const std::filesystem::path& relative);
    // Makes the folder `relative` and those above it, the root included
    // (mode 0777). A folder that cannot be made is the failure, naming it and
    // the system's reason ("cannot create <path>: Not a directory" for a file
    // in the way). Check folderInside first.
    foundation::ErrorOr<void> makeFolders(const std::filesystem::path& relative);

private:
    std::filesystem::path root_;
    // None when the root cannot be resolved: nothing is inside it then.
    std::optional<std::filesystem::path> resolvedRoot_;
    std::set<std::filesystem::path> inside_;
    std::set<std::filesystem::path> made_;
    bool rootMade_ = false;
};
