/*
 * Cuts text at single characters and returns the pieces as strings of their own, independent of
 * the caller's view.
 */
#include "KxMarketing/Utils/KxTextCoding.h"

namespace kxtext {

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            // For "a&" start equals the size here, which substr allows, giving the empty last
            // piece.
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    // Only slashes were given: "///" has been shortened to "/" by now.
    if (path.size() == 1) return "/";
    return std::string(path.substr(slash + 1));
}

}  // namespace kxtext
