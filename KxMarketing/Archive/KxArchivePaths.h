#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Checks that keep archive entries inside the folder they are unpacked into.
// Zip and 7z extraction both use them: the archives come from outside.
class KxArchivePaths {
public:
    // The relative path an entry name stands for ("a/./b/" -> "a/b"), or
    // nothing when the name is absolute, climbs out with "..", or holds a
    // NUL byte. An empty result (a name like "./") is the folder itself.
    static std::optional<std::filesystem::path> safeRelativePath(const std::string& name);

    // Whether a link stored under `entryName` that points to `linkTarget`
    // stays inside the extraction folder: the target must be relative and,
    // read from the link's own folder, must never climb above the root.
    static bool linkStaysInside(const std::string& entryName, const std::string& linkTarget);

    // Whether `path`, with the links of its existing part resolved, lies in
    // `root` (also resolved) or is `root` itself.
    static bool resolvesInside(const std::filesystem::path& path, const std::filesystem::path& root);
    // Whether `path` lies in `root` or is `root`, both already resolved.
    static bool liesIn(const std::filesystem::path& path, const std::filesystem::path& root);
};
