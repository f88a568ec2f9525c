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

class KxArchiveDestination {
public:
    explicit KxArchiveDestination(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Whether the folder `relative` (a safe relative path; empty: the root),
    // with the links of its existing part resolved, lies inside the root.
    bool folderInside(const std::filesystem::path& relative);
    // Makes the folder `relative` and those above it, the root included
    // (mode 0777); false when one of them is not a folder and cannot be made
    // one. Check folderInside first.
    bool makeFolders(const std::filesystem::path& relative);

private:
    std::filesystem::path root_;
    // None when the root cannot be resolved: nothing is inside it then.
    std::optional<std::filesystem::path> resolvedRoot_;
    std::set<std::filesystem::path> inside_;
    std::set<std::filesystem::path> made_;
    bool rootMade_ = false;
};
