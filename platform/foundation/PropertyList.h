#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// Property lists <-> json values; reading accepts XML and binary lists, writing produces XML.
//
//   dict    <-> object        array   <-> array
//   string  <-> string        integer <-> number (integer)
//   real    <-> number (float) true/false <-> boolean
//   data    <-> json binary   date     -> number: seconds since 1970 (read only)
//
// Reading and writing agree on what a value may be: a value in a file that could not be written back (nested deeper
// than kMaxDepth, a number that is not finite, an integer outside 64 bits, text that is not valid UTF-8 or holds
// control characters, null) is left out of what the reader returns, and the rest of the list is kept. The reader
// works without recursion, so no file can exhaust the stack.
class PropertyList {
public:
    static constexpr const char* kErrorDomain = "PropertyList";
    enum ErrorCode : long { kMissingFile = 1, kUnreadable = 2, kMalformed = 3, kNotPropertyList = 4, kWriteFailed = 5 };
    // The root is at depth 0; values deeper than this are neither read nor written.
    static constexpr int kMaxDepth = 512;

    // A value the reader left out.
    struct DroppedValue {
        std::string path;     // keys and array positions from the root, "settings/list/3", shortened for display
        std::string rootKey;  // the key of the root dictionary it was under; empty for a root that is no dictionary
        std::string reason;   // why it was left out
    };

    // A list as read: its value and the values left out of it.
    struct Contents {
        nlohmann::json value;
        std::vector<DroppedValue> dropped;
    };

    // Parses `bytes`; an error (kMalformed) for anything that is not a property list.
    static ErrorOr<nlohmann::json> parse(const std::string& bytes);
    // parse(), with the values left out listed.
    static ErrorOr<Contents> parseContents(const std::string& bytes);
    // Reads the file; an error for a missing, unreadable or broken file. Only a plain file is read (links followed):
    // a pipe or a device at the name is kUnreadable, never waited on. Values left out are logged.
    static ErrorOr<nlohmann::json> readFile(const std::filesystem::path& path);
    // readFile(), with the values left out listed instead of logged.
    static ErrorOr<Contents> readFileContents(const std::filesystem::path& path);

    // readFile() for a file that something else may have planted at the name (a record beside a download): read only
    // when it is a plain file of this user with no other name and at most `maxBytes` long, opened without following a
    // link and without blocking (a pipe at the name never holds the caller). Anything else at the name is kUnreadable.
    static ErrorOr<nlohmann::json> readOwnFile(const std::filesystem::path& path, std::size_t maxBytes);

    // The XML form of `value`; an error (kNotPropertyList) when it holds
    // something a property list cannot (null, a non-UTF-8 text...).
    static ErrorOr<std::string> toXml(const nlohmann::json& value);
    // Writes the XML form atomically (a temporary file beside the target,
    // then a rename); the target is untouched on failure.
    static ErrorOr<void> writeFile(const nlohmann::json& value, const std::filesystem::path& path);

    // Whether `value` can be written as a property list.
    static bool isPropertyList(const nlohmann::json& value);
    // Whether `text` can be a property list's text or key: valid UTF-8 without the control characters XML 1.0 forbids.
    static bool isText(const std::string& text);
};

}  // namespace foundation
