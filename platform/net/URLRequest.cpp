#include "platform/net/URLRequest.h"

#include <algorithm>
#include <strings.h>

namespace net {
namespace {
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

bool hasControlCharacters(std::string_view url) {
    for (char c : url) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

std::optional<std::string> HeaderFields::value(const std::string& name) const {
    for (const auto& [k, v] : fields_)
        if (sameName(k, name)) return v;
    return std::nullopt;
}

void HeaderFields::set(const std::string& name, const std::string& value) {
    remove(name);
    fields_.emplace_back(name, value);
}

void HeaderFields::add(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }

void HeaderFields::remove(const std::string& name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

}  // namespace net
