#pragma once

// Compatibility wrappers over the foundation's files module
// (platform/foundation/Files.h), to go once their last callers call it
// directly: the names and answers the callers of this library knew.

#include <filesystem>
#include <string>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/Files.h"

namespace kxfile {

// foundation::copyFile, with the message it had here: the system's reason
// alone when writing the copy failed, "reading <name>: <reason>" when the
// source did.
foundation::ErrorOr<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// foundation::moveItem and foundation::replaceItem, answering whether they
// succeeded.
bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
bool replaceItem(const std::filesystem::path& from, const std::filesystem::path& to);

using foundation::isUniqueSibling;
using foundation::RenameFunction;
using foundation::setRenameFunctionForTesting;
using foundation::uniqueSibling;

}  // namespace kxfile
