/*
 * Reads a text from a JSON array, checking container, index and type first so that nothing throws.
 */
#include "KxMarketing/Utils/NSArrayKxExtensions.h"

std::optional<std::string> NSArrayKxExtensions::NSStringAtIndex(const nlohmann::json& array, std::size_t index) {
    if (!array.is_array() || index >= array.size()) return std::nullopt;
    const auto& v = array[index];
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}
