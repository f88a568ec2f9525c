#include "platform/net/URLRequest.h"

#include <algorithm>

#include "platform/foundation/Text.h"

namespace net {

bool hasControlCharacters(std::string_view url) {
    for (char c : url) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

std::optional<std::string> HeaderFields::value(const std::string& name) const {
    for (const auto& [k, v] : fields_)
        if (foundation::equalsIgnoringAsciiCase(k, name)) return v;
    return std::nullopt;
}

void HeaderFields::set(const std::string& name, const std::string& value) {
    remove(name);
    fields_.emplace_back(name, value);
}

void HeaderFields::add(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }

void HeaderFields::remove(const std::string& name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return foundation::equalsIgnoringAsciiCase(f.first, name); }),
                  fields_.end());
}

}  // namespace net
