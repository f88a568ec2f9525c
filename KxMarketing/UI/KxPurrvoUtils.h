#pragma once

#include <cstdint>
#include <string>

// Screen sizes independent of the orientation, and the backed-up size of
// the Documents folder.
class KxPurrvoUtils {
public:
    // The larger side of the main screen's bounds.
    static double realScreenHeight();
    // The smaller side.
    static double realScreenWidth();
    // The backed-up size of the Documents folder as a whole number with "."
    // between groups of three digits.
    static std::string getiCloudDocumentsFolderSize();
    // An item whose do-not-backup flag is set (or cannot be read) counts 0;
    // else its size as a 32-bit number plus, for a folder, each entry not
    // named "KxAppLogs" counted at level + 1.
    static int32_t getiCloudDocumentsFolderSizeForPath(const std::string& path, int32_t level);
};
