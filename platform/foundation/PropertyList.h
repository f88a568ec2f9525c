#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace foundation {

// Property lists <-> json values.
//
//   dict    <-> object        array   <-> array
//   string  <-> string        integer <-> number (integer)
//   real    <-> number (float) true/false <-> boolean
//   data    <-> json binary   date     -> number: seconds since 1970 (read only)
//
// Reading accepts XML and binary lists; writing produces XML. A json null has
// no property-list form: writing a value that holds one fails with an error.
class PropertyList {
public:
    static constexpr const char* kErrorDomain = "PropertyList";
    enum ErrorCode : long { kMissingFile = 1, kUnreadable = 2, kMalformed = 3, kNotPropertyList = 4, kWriteFailed = 5 };

    // Parses `bytes`; nullopt and `error` (when given) for anything that is not
    // a property list.
    static std::optional<nlohmann::json> parse(const std::string& bytes, Error* error = nullptr);
    // Reads the file; nullopt for a missing, unreadable or broken file.
    static std::optional<nlohmann::json> readFile(const std::filesystem::path& path, Error* error = nullptr);

    // The XML form of `value`; nullopt when it holds something a property list
    // cannot (null, a non-UTF-8 text...).
    static std::optional<std::string> toXml(const nlohmann::json& value, Error* error = nullptr);
    // Writes the XML form atomically (a temporary file beside the target,
    // then a rename); the target is untouched on failure.
    static OptError writeFile(const nlohmann::json& value, const std::filesystem::path& path);

    // Whether `value` can be written as a property list.
    static bool isPropertyList(const nlohmann::json& value);
};

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename, so that readers see the old or the new content, never a part.
OptError writeFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace foundation
