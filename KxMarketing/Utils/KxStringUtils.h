#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text helpers of the library's string category. Class operations only.
// White space means Unicode white space and line ends.
class KxStringUtils {
public:
    // The text without white space and line ends at either end.
    static std::string trim(std::string_view text);
    // Something remains after trim(); false for an absent text.
    static bool hasText(std::string_view text);
    static bool hasText(const std::string& text) { return hasText(std::string_view(text)); }
    static bool hasText(const char* text) { return text && hasText(std::string_view(text)); }
    static bool hasText(const std::optional<std::string>& text);
    // Equal when compared without regard to case (Unicode simple case folding).
    static bool isEqualToStringIgnoreCase(std::string_view a, std::string_view b);
};
