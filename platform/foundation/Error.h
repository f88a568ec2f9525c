#pragma once

#include <optional>
#include <string>

namespace foundation {

// A failure as a value: a domain text, a code and a readable message.
struct Error {
    std::string domain;
    long code = 0;
    std::string message;

    bool operator==(const Error&) const = default;
};

using OptError = std::optional<Error>;

}  // namespace foundation
