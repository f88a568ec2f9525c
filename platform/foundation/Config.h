#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// Deployment values (REST hosts, service base URLs, keys) from a JSON file,
// never from the source. The file is `--config FILE` on the command line,
// else $ZIBBO_CONFIG, else there is none and every value is missing.
// Tests set the values directly.
//
// Values are addressed by JSON pointer: value("/rest/primaryHost").
class Config {
public:
    static constexpr const char* kEnvironmentVariable = "ZIBBO_CONFIG";
    static constexpr const char* kErrorDomain = "Config";
    // Arrays and objects nested deeper than this (the root object is level 1)
    // make a file unreadable: reading, copying and freeing such a value
    // recurses once per level.
    static constexpr int kMaxDepth = 64;

    // The configuration of the current app context (empty until loaded or set).
    static Config& shared();

    // Finds "--config FILE" in the arguments (else the environment variable)
    // and loads it. No file named anywhere: the configuration stays empty and
    // the answer is no error. A named file that cannot be read or parsed is
    // an error and leaves the configuration empty, and so is one nested
    // deeper than kMaxDepth.
    ErrorOr<void> loadFromArguments(int argc, const char* const* argv);
    ErrorOr<void> loadFile(const std::filesystem::path& path);

    // What a value must be (check()).
    enum class Kind {
        Object,   // its members have rows of their own
        Text,
        Flag,     // true or false
        Host,     // "host[:port]": a host name of at most 253 characters, a port from 1 to 65535
        Url,      // "scheme://host[:port]...", its host and port as a Host's
        Texts,    // a list of texts
        Hosts,    // a list of Host texts
        Objects,  // a list of objects
    };
    struct Expected {
        const char* pointer;  // a "*" stands for every member (or element) at its level
        Kind kind;
    };
    // Checks the values against `expected`, row by row. A value that is
    // missing passes (it is not configured). The first one of another kind
    // or out of range fails (code 5) with a message that names the file, the
    // value's pointer, what was expected and what stands there, never the
    // value itself (it may be a secret).
    ErrorOr<void> check(const std::vector<Expected>& expected) const;

    // Replaces every value (tests).
    void set(const nlohmann::json& values);
    // Sets one value by JSON pointer, creating the objects on the way.
    void setValue(const std::string& pointer, const nlohmann::json& value);
    void clear();

    // The value at the pointer; null when missing.
    nlohmann::json value(const std::string& pointer) const;
    // The value when it is a non-empty text.
    std::optional<std::string> string(const std::string& pointer) const;
    nlohmann::json all() const;
    // The file the values came from (empty when set in code or none).
    std::filesystem::path source() const;

private:
    Config() = default;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    std::filesystem::path source_;
};

}  // namespace foundation
