#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ErrorOr.h"

// File dates and folder sizes. Class operations only.
class KxFileLib {
public:
    // 2001-12-24 00:00:00 UTC: a cached file with this date counts as stale.
    static constexpr foundation::Date kOldFileDate = 1009152000.0;

    // The file's modification date; none when its attributes cannot be read.
    static std::optional<foundation::Date> getFileModificationDate(const std::string& path);
    static bool setFileModificationDate(const std::string& path, foundation::Date date);
    // Modification date = the wall clock's now.
    static bool touchFile(const std::string& path);
    // Modification date = kOldFileDate.
    static bool setOldFileDate(const std::string& path);
    // The sizes of every item below the folder at any depth (folders with
    // their own size); 0 for an empty or unreadable folder.
    static std::uint64_t folderSize(const std::string& path);

    // Blocking downloads (KxFileLibDownloads.cpp; the image download is
    // KxFileLibImages, in the UI library). They fail for a missing URL text,
    // a failed download, a status outside 200-299 (KxURLUtils::httpStatusError)
    // or a failed atomic write. Any thread; the caller waits.
    static foundation::ErrorOr<void> saveFileFromURL(const std::optional<std::string>& url,
                                                     const std::string& filePath);
    // The body of a successful blocking GET.
    static foundation::ErrorOr<std::string> downloadBytes(const std::optional<std::string>& url);
};
