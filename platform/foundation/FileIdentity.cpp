/*
 * Looks up the device and inode behind a path and turns the pair into text and back. text() and
 * fromText() depend on one format, so neither can change alone.
 */
#include "platform/foundation/FileIdentity.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "platform/foundation/Files.h"

namespace foundation {

ErrorOr<FileIdentity> FileIdentity::at(const std::filesystem::path& path, Links links) {
    struct stat st {};
    if ((links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        // Kept first, as building the message may change errno.
        const int err = errno;
        return Error{kFilesErrorDomain, err, "cannot read " + path.string() + ": " + std::strerror(err)};
    }
    return of(st);
}

std::string FileIdentity::text() const { return std::to_string(device) + "-" + std::to_string(inode); }

std::optional<FileIdentity> FileIdentity::fromText(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    FileIdentity identity;
    const auto number = [](std::string_view digits, std::uint64_t& out) {
        // Digits only: "1-2-3" fails because its second half is "2-3", and "5-" because that half
        // is empty. A number past 64 bits passes here but fails in from_chars.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
        const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return err == std::errc() && end == digits.data() + digits.size();
    };
    if (!number(text.substr(0, dash), identity.device) || !number(text.substr(dash + 1), identity.inode))
        return std::nullopt;
    return identity;
}

}  // namespace foundation
