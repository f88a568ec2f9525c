#pragma once

// The sharing texts of the remote configuration: groups of texts keyed by
// flow identifier, each group with a "default", and a "default" group as the
// fallback. Main thread.

#include <optional>
#include <string>

class KxSharingTexts {
public:
    // Group G's text for `key`, else G's "default"; when G has neither (or
    // there is no group G), the "default" group's text for `key`, else its "default". None when the
    // configuration has no sharing texts.
    static std::optional<std::string> find(const std::string& group, const std::string& key);
    // Every "%s" in `text` replaced by `substitute`, literally: the text is
    // never used as a format, and "%s" inside the substitute stays as it is.
    static std::string replacingPlaceholder(const std::string& text, const std::string& substitute);
    // The text with &, <, >, " and ' as HTML entities.
    static std::string htmlEscaped(const std::string& text);
};
