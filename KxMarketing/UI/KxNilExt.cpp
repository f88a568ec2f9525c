/*
 * Tests key and value before touching the dictionary, so a rejected entry leaves even a null one
 * null; a stored value replaces an earlier one under the same key.
 */
#include "KxMarketing/UI/KxNilExt.h"

void KxNilExt::setKeyIfNoNil(nlohmann::json& dictionary, const std::optional<std::string>& key,
                             const nlohmann::json& value) {
    if (!key || value.is_null()) return;
    if (dictionary.is_null()) dictionary = nlohmann::json::object();
    if (!dictionary.is_object()) return;
    dictionary[*key] = value;
}
