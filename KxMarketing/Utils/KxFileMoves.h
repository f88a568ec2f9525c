#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/ErrorOr.h"

// Moving files and folders without ever losing the content at either end.
// Shared by the path utilities and the storage merge.
namespace kxfile {

// Copies the regular file `from` into a new file `to`, which must not exist
// yet, with `from`'s permission bits. A failure's message is the system's
// reason ("No space left on device" when the disk fills up on the way: a
// short write is followed by another, whose error is the reason; "reading
// <name>: ..." when the source is what failed); nothing is left at `to`
// then.
foundation::ErrorOr<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves a file or folder to `to`. Across file systems (EXDEV) the item is
// copied beside `to` first, renamed into place, and only then is the source
// deleted. On failure nothing at `to` has changed and the source is whole.
// An existing file at `to` is replaced atomically.
bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts `from` in the place of `to`, which may already exist: the old `to` is
// deleted only once the new content is in place. On failure both stay as
// they were.
bool replaceItem(const std::filesystem::path& from, const std::filesystem::path& to);

// A name beside `path` that nothing uses yet: ".<name>.<tag>-<random>".
std::filesystem::path uniqueSibling(const std::filesystem::path& path, const std::string& tag);
// Whether `candidate` is a name that uniqueSibling(path, tag) gives (a
// leftover of a write or move that never finished, say).
bool isUniqueSibling(const std::filesystem::path& candidate, const std::filesystem::path& path,
                     const std::string& tag);

// Every rename above goes through this function (0 or an errno value), so
// tests can make it fail or act as across file systems; it belongs to the
// current app context. Empty: rename(2).
using RenameFunction = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
void setRenameFunctionForTesting(RenameFunction fn);

}  // namespace kxfile
