/*
 * Turns json values into XML property lists and reads lists back into json. On the way in, the
 * file readers obtain the bytes under different rules, then hand them to parseContents, which
 * passes them to PropertyListReader; inFile adds the path to a parse error. On the way out,
 * checkValue vets the whole tree first, because toNode has no way to report a failure; the nodes
 * then become XML text, which writeFile puts on disk.
 */
#include "platform/foundation/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyListReader.h"
#include "platform/foundation/Text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace foundation {
namespace {

// Values left out of a file nobody asked about are logged, this many at most.
constexpr std::size_t kMaxLoggedDrops = 10;

Error makeError(long code, std::string message) {
    return Error{PropertyList::kErrorDomain, code, std::move(message)};
}

Error notWritable(const std::string& why) {
    return makeError(PropertyList::kNotPropertyList, "not a property-list value: " + why);
}

// Whether `v` has a property-list form; kNotPropertyList saying why not.
ErrorOr<void> checkValue(const json& v, int depth) {
    // The root counts as 0, so a value at depth 512 passes and one at 513 is refused. Stopping
    // here also bounds the recursion of toNode, which has no depth check of its own.
    if (depth > PropertyList::kMaxDepth) return notWritable("nested too deeply");
    switch (v.type()) {
        case json::value_t::object:
            for (const auto& [key, item] : v.items()) {
                // toNode hands keys over as C strings, so a NUL inside one would cut it short;
                // isText refuses NUL along with other control characters.
                if (!PropertyList::isText(key)) return notWritable("a key is not valid UTF-8 text");
                ZB_TRY(checkValue(item, depth + 1));
            }
            return {};
        case json::value_t::array:
            for (const auto& item : v)
                ZB_TRY(checkValue(item, depth + 1));
            return {};
        case json::value_t::string:
            if (!PropertyList::isText(v.get_ref<const std::string&>()))
                return notWritable("a text is not valid UTF-8 or holds control characters");
            return {};
        case json::value_t::number_unsigned:
            // 9223372036854775807 passes and 9223372036854775808 is refused. A number_integer is
            // signed 64-bit already, so it needs no such check.
            if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return notWritable("an integer is too large");
            return {};
        case json::value_t::number_float:
            if (!std::isfinite(v.get<double>())) return notWritable("a number is not finite");
            return {};
        case json::value_t::boolean:
        case json::value_t::number_integer:
        case json::value_t::binary:
            return {};
        case json::value_t::null:
            return notWritable("null has no property-list form");
        case json::value_t::discarded:
            break;
    }
    return notWritable("unsupported value");
}

// Only called on values checkValue() accepted.
plist_t toNode(const json& v) {
    switch (v.type()) {
        case json::value_t::object: {
            plist_t dict = plist_new_dict();
            // The container takes ownership of each child node, so freeing the root later frees
            // the whole tree; a child must not be freed separately.
            for (const auto& [key, item] : v.items()) plist_dict_set_item(dict, key.c_str(), toNode(item));
            return dict;
        }
        case json::value_t::array: {
            plist_t array = plist_new_array();
            for (const auto& item : v) plist_array_append_item(array, toNode(item));
            return array;
        }
        case json::value_t::string:
            return plist_new_string(v.get_ref<const std::string&>().c_str());
        case json::value_t::boolean:
            return plist_new_bool(v.get<bool>() ? 1 : 0);
        case json::value_t::number_integer:  // a negative one as its two's complement
        case json::value_t::number_unsigned:
            return plist_new_uint(v.get<std::uint64_t>());
        case json::value_t::number_float:
            return plist_new_real(v.get<double>());
        case json::value_t::binary: {
            const auto& bytes = v.get_binary();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        // Null and discarded values would land here, but checkValue refuses both beforehand.
        default:
            return plist_new_string("");
    }
}

// Reads what is left of `fd`, stopping once it has more than `limit` bytes
// (a file that grew past a limit is seen as too long). False on a read error.
bool readAll(int fd, std::size_t limit, std::string& bytes) {
    char chunk[65536];
    while (bytes.size() <= limit) {
        // Asks for at most one byte past the limit: with a limit of 10 and 8 bytes held, up to 3
        // are requested, so the total can reach 11 and reveal the excess. The loop condition keeps
        // the subtraction from going below zero.
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - bytes.size() + 1));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

// What was parsed from the file at `path`; an error names the file.
template <class T>
ErrorOr<T> inFile(ErrorOr<T> parsed, const fs::path& path) {
    // The parser's own code is replaced by kMalformed; its message is kept, with the path
    // appended.
    if (parsed.isError()) return makeError(PropertyList::kMalformed, parsed.error().message + ": " + path.string());
    return parsed;
}

}  // namespace

bool PropertyList::isText(const std::string& s) {
    if (!isValidUtf8(s)) return false;
    // The unsigned type matters: as a signed char, every byte of a multi-byte character would be
    // negative and so count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // The two non-characters XML excludes, U+FFFE and U+FFFF.
    return s.find("\xEF\xBF\xBE") == std::string::npos && s.find("\xEF\xBF\xBF") == std::string::npos;
}

bool PropertyList::isPropertyList(const json& value) { return checkValue(value, 0).hasValue(); }

ErrorOr<PropertyList::Contents> PropertyList::parseContents(const std::string& bytes) {
    // The shortest list, "bplist00" or "<plist/>", has 8 bytes.
    if (bytes.size() < 8) return makeError(kMalformed, "not a property list (too short)");
    return PropertyListReader::read(bytes);
}

// The list of left-out values is discarded here without a log line; callers that need it use
// parseContents.
ErrorOr<json> PropertyList::parse(const std::string& bytes) { return std::move(ZB_TRY(parseContents(bytes)).value); }

// The call names its namespace because a bare readFile would find this class's member, which
// returns json instead of bytes.
ErrorOr<PropertyList::Contents> PropertyList::readFileContents(const fs::path& path) {
    // Only a plain file (through links): a pipe or a device is never read.
    auto bytes = foundation::readFile(path);
    // A missing file keeps its own code so that callers can tell absence from a file that exists
    // but could not be read.
    if (bytes.isError())
        return makeError(bytes.error().code == ENOENT ? kMissingFile : kUnreadable, bytes.error().message);
    return inFile(parseContents(*bytes), path);
}

ErrorOr<json> PropertyList::readFile(const fs::path& path) {
    auto contents = ZB_TRY(readFileContents(path));
    const auto& left = contents.dropped;
    // Values left out do not fail the read. With 25 of them, the first 10 are logged and the
    // others go unmentioned.
    for (std::size_t i = 0; i < left.size() && i < kMaxLoggedDrops; ++i)
        Log::write("Property list " + path.string() + ": left out the value at '" + left[i].path + "' (" +
                   left[i].reason + ")");
    return std::move(contents.value);
}

ErrorOr<json> PropertyList::readOwnFile(const fs::path& path, std::size_t maxBytes) {
    // Without blocking: a pipe at the name opens at once, and the check of the file's kind refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Saved at once, since building the message may change errno. A symbolic link as the last
        // path component fails the open and so ends as kUnreadable.
        const int err = errno;
        return makeError(err == ENOENT ? kMissingFile : kUnreadable,
                         "cannot read " + path.string() + ": " + std::strerror(err));
    }
    std::string bytes;
    struct stat st {};
    // The checks query the open descriptor, not the path, so they describe the very file that is
    // read. Their order matters: nothing is read until kind, link count, owner and size have
    // passed, and the sign test precedes the unsigned cast. The size is tested again after reading
    // because the file may have grown since fstat.
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
                     st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) <= maxBytes &&
                     readAll(fd, maxBytes, bytes) && bytes.size() <= maxBytes;
    ::close(fd);
    if (!own)
        return makeError(kUnreadable, "not a plain file of this user of at most " + std::to_string(maxBytes) +
                                          " bytes: " + path.string());
    return inFile(parse(bytes), path);
}

ErrorOr<std::string> PropertyList::toXml(const json& value) {
    // Must come before toNode, which assumes accepted values.
    ZB_TRY(checkValue(value, 0));
    std::unique_ptr<void, decltype(&plist_free)> root(toNode(value), &plist_free);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return makeError(kNotPropertyList, "cannot write the property list");
    // Copied by length into a string of our own, so the library's buffer can be released before
    // returning.
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

ErrorOr<void> PropertyList::writeFile(const json& value, const fs::path& path) {
    // The XML is made first; if that fails, its error returns with its own code before the target
    // is touched. Only a failure of the write itself becomes kWriteFailed.
    auto written = writeFileAtomically(path, ZB_TRY(toXml(value)));
    if (written.isError()) return makeError(kWriteFailed, written.error().message);
    return {};
}

}  // namespace foundation
