#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Typed access to a JSON array.
class NSArrayKxExtensions {
public:
    // The element at `index` when it is a text; none for another type, an
    // index past the end or a value that is not an array.
    static std::optional<std::string> NSStringAtIndex(const nlohmann::json& array, std::size_t index);
};
