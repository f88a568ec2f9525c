#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Device, path and resource helpers of the library. Class operations only;
// they keep no changing state and may be called from any thread.
class KxUtils {
public:
    // --- device ---
    // The local time zone's standard-time offset from GMT in seconds (the
    // current offset without its daylight-saving part), at the wall clock's now.
    static int getTimeZoneOffsetNumber();
    // The device multitasks and the app's info key
    // "UIApplicationExitsOnSuspend" is missing, not a number, or false.
    static bool isMultitaskingApp();
    // The screen supports display links and its scale is exactly 2.0.
    static bool isRetinaDisplay();
    // Whether a file of a modified system exists at one of six fixed paths;
    // probed once per run.
    static bool isJailBroken();
    // The paths isJailBroken() probes, and the probe itself (the first that
    // exists ends it).
    static const std::vector<std::string>& jailBreakProbePaths();
    static bool anyPathExists(const std::vector<std::string>& paths);
    static std::string getBundleID();

    // --- texts ---
    // Seconds * 1000 in the format "%.0f".
    static std::string getDurationStringInMs(double seconds);
    // Compact JSON of a dictionary or list of JSON values; none for anything
    // else (null, a scalar, binary data, a text that is not UTF-8).
    static std::optional<std::string> jsonStringWithObject(const nlohmann::json& object);

    // --- paths ---
    static std::string documentsPath(const std::string& component);
    static std::string cachesPath(const std::string& component);
    static std::string tempPath(const std::string& component);

    // Moves every item of `source` into `target` under the same name. False
    // when the source cannot be listed or at the first item that cannot be
    // moved (an item of that name in the target included); the rest stay.
    static bool moveDirectoryContentOfPath(const std::string& source, const std::string& target);

    // --- do-not-backup flag and migration ---
    static constexpr const char* kSkipBackupAttribute = "user.com.apple.MobileBackup";
    // Sets the extended attribute kSkipBackupAttribute to the single byte 1;
    // false when the file system refuses it (or the path is missing).
    static bool addSkipBackupAttributeToItemAtPath(const std::string& path);
    // The same for a "file://" URL; false for any other URL.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& url);
    // When Documents/name exists it takes the place of Caches/name (the old
    // Caches/name goes only once the new content is there); then
    // Caches/name is created when missing and flagged. Failures are ignored.
    static void migrateToCachesAndFlagDoNotBackup(const std::string& name);
    // The same from Caches to Documents.
    static void migrateToDocumentsAndFlagDoNotBackup(const std::string& name);
};
