/*
 * Reduces the foundation's move and replace results to success or failure, and rebuilds copy
 * errors under the "kxfile" domain with a text made from the error code.
 */
#include "KxMarketing/Utils/KxFileMoves.h"

#include <cstring>

namespace fs = std::filesystem;

namespace kxfile {

foundation::ErrorOr<void> copyFile(const fs::path& from, const fs::path& to) {
    auto copied = foundation::copyFile(from, to);
    if (copied.hasValue()) return {};
    foundation::Error error = copied.releaseError();
    const std::string why = std::strerror(static_cast<int>(error.code));
    // Only the start of the foundation's message tells a read failure from a write failure, so
    // this prefix must match its wording.
    const bool reading = error.message.rfind("cannot read " + from.string() + ":", 0) == 0;
    return foundation::Error{"kxfile", error.code, reading ? "reading " + from.filename().string() + ": " + why : why};
}

bool moveItem(const fs::path& from, const fs::path& to) { return foundation::moveItem(from, to).hasValue(); }

bool replaceItem(const fs::path& from, const fs::path& to) { return foundation::replaceItem(from, to).hasValue(); }

}  // namespace kxfile
