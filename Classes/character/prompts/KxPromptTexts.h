#pragma once

// The texts the prompts show go through the app's string table: an optional
// hook in the app context answers the translation of an English text; with
// none installed the English text itself is shown. Main thread only.

#include <string>

class KxPromptTexts {
public:
    virtual ~KxPromptTexts() = default;
    // The text shown for the English text `key`.
    virtual std::string localizedText(const std::string& key) const = 0;

    // Through the installed table, else `key` unchanged.
    static std::string localized(const std::string& key);
};
