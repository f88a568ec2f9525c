#pragma once

#include <optional>
#include <string>
#include <string_view>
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

    // --- identity (KxUtilsIdentity.cpp, with the keychain wrapper) ---
    // The maker's apps share the user id through the keychain group
    // "<team prefix>.com.vandrel.accounts"; a second copy lives in Caches
    // "kxi/kxb". Ids are stored and sent only in their scrambled form.
    static constexpr const char* kTeamPrefix = "V4NDR3L7QX";
    static constexpr const char* kSharedAccessGroupSuffix = "com.vandrel.accounts";
    // The team prefix, a dot and the bundle identifier: the app's own group.
    static std::string getBundleIDWithPrefix();
    // The group the maker's apps share.
    static std::string sharedAccessGroup();
    // A new random UUID, 36 upper-case characters.
    static std::string createNewUID();
    // "v" and the system's vendor UUID, else "r" and a random UUID.
    static std::string createNewUIDFromVendorOrRandom();
    // The install id in the user default "aiid" (made when shorter than 30).
    static std::string appIID();
    static std::optional<std::string> getCachesFileBaseID();
    static bool setCachesFileBaseID(const std::string& uid);
    // The value of "name=" in a query-like text, up to the next "&".
    static std::optional<std::string> findUIDParamValue(const std::string& name, const std::string& text);
    // None when the system offers none or gives the all-zero UUID.
    static std::optional<std::string> getVendorIdFromSystem();
    // Always none: the source no longer exists.
    static std::optional<std::string> getOldUIDFromGrid();
    // The scrambler: 11 random characters inserted, reversed, masked and
    // encoded as URL-safe base64 (64 characters for 37 input characters).
    static std::string createUIDFromOldUID(const std::string& oldUID);
    static std::optional<std::string> getKeychainBaseID();
    static bool setKeychainBaseID(const std::string& uid);
    static std::optional<std::string> getKeychainMigBaseID();
    static bool setKeychainMigBaseID(const std::string& uid);
    static std::optional<std::string> getKeychainVendorBaseID();
    static bool setKeychainVendorBaseID(const std::string& vid);
    // Writes the empty text to "base3" and "mbase3".
    static void resetUUID();
    // SHA-1 text of a fixed salt followed by the user id.
    static std::string appUUIDShort();
    // The user id: keychain "base3", else the Caches copy, else a new one
    // (written to both); kept for the run.
    static std::string appUUID();
    // A fresh scramble of the advertising UUID ("-" in front when ad tracking
    // is off); none without one.
    static std::optional<std::string> getKxAdvertisingId();
    // The scrambled vendor id from "vbase3", made once; none without one.
    static std::optional<std::string> getKxVendorId();
    // base64url without padding.
    static std::string webSafeBase64StringFromData(std::string_view bytes);
};
