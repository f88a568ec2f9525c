#pragma once

// Which file or folder a name stands for: the device and inode the system
// gives it. Two names of one identity are one item; an item put in the
// place of another (removed and made again, renamed over it) has another.
// Any thread.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

    // The identity an lstat, stat or fstat answered.
    static FileIdentity of(const struct stat& st) {
        return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    // Of what `path` names, a link followed (Follow) or the link itself;
    // the message names the path and the system's reason.
    enum class Links { Follow, Own };
    static ErrorOr<FileIdentity> at(const std::filesystem::path& path, Links links = Links::Follow);

    // "<device>-<inode>", in decimal.
    std::string text() const;
    // The identity text() gave, or none.
    static std::optional<FileIdentity> fromText(std::string_view text);
};

}  // namespace foundation
