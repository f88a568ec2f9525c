#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace foundation {

// The app's preferences store: typed values under text keys, kept as json
// values and written to an XML property list after every change (atomically,
// so a restart sees every value set before it).
// Stores over one file (the app's instances on one home) share it: a change
// is written over what the file holds then, under the folder's lock, so it
// keeps the keys the others changed, and a read sees their changes once the
// file has changed since this store last read or wrote it.
//
// Values must have a property-list form (see PropertyList): objects,
// arrays, texts, numbers, booleans and binary data (json::binary).
class UserDefaults {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The store of the current app context over the current app home:
    // AppHome::preferences()/<bundle id>.plist, with the home as its root.
    // When the home changes, the next call re-targets it to the new home's file.
    static UserDefaults& standard();
    static std::filesystem::path standardPath();

    // A store over `file`, read at once. A missing file is an empty store.
    // A damaged file (not a property list, or not a dictionary) is kept aside
    // as "<name>.damaged-<UTC time>" ("-2", "-3"... when taken) and the store
    // starts empty. A file with values that cannot be read (see PropertyList)
    // is kept aside the same way, the preferences holding them are left out,
    // the rest kept and written back at once. Anything else that keeps the
    // file from being stored (a folder or another kind of file at its name, a
    // file where a folder above it belongs) is moved aside the same way, so
    // that the next change stores the file anew. Each case is logged.
    // Only what lies below `root` is ever moved: what keeps the file from
    // being stored at `root` or above it (the root is a file, or lies under
    // one) stays as it is, the store starts empty and every change fails
    // (see lastError). Without a root, only what stands at the file's own
    // name is moved.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(std::filesystem::path file, std::filesystem::path root);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // --- reading ---
    // The stored value, null when there is none.
    nlohmann::json objectForKey(const std::string& key) const;
    bool hasObjectForKey(const std::string& key) const;
    // true for true, a non-zero number, or a text starting with Y, y, T, t or
    // a digit 1-9 (after blanks, a sign and zeros); false otherwise.
    bool boolForKey(const std::string& key) const;
    // Numbers (truncated), booleans (0/1) and texts with a leading number; 0 otherwise.
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    // A text, or the text form of a number; nullopt otherwise.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<nlohmann::json> arrayForKey(const std::string& key) const;
    std::optional<nlohmann::json> dictionaryForKey(const std::string& key) const;
    std::optional<Bytes> dataForKey(const std::string& key) const;
    // Every stored value.
    nlohmann::json dictionaryRepresentation() const;

    // --- writing (each change is saved at once) ---
    // A null value removes the key. A value without a property-list form is
    // refused: the store stays as it was and the answer is false. When the
    // file cannot be written the change stays in memory, the answer is false
    // and lastError() says why.
    bool setObject(const nlohmann::json& value, const std::string& key);
    bool removeObjectForKey(const std::string& key);
    bool setBool(bool value, const std::string& key);
    bool setInteger(std::int64_t value, const std::string& key);
    bool setDouble(double value, const std::string& key);
    bool setFloat(float value, const std::string& key);
    bool setString(const std::string& value, const std::string& key);
    bool setData(const Bytes& value, const std::string& key);

    // Writes the values now; false (with lastError) when the file cannot be written.
    bool synchronize();
    // Why the last store, or the reading of the file, failed; none once the
    // values are stored.
    OptError lastError() const;
    std::filesystem::path filePath() const;

private:
    // The file as this store last read or wrote it.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const std::filesystem::path& file);

    void load();
    // Takes the file's values when another store changed it since; the
    // changes of this store not yet stored stay over them.
    void refreshLocked() const;
    // Sets (or, with null, removes) `key` and stores the values.
    bool changeLocked(const std::string& key, const nlohmann::json& value);
    bool saveLocked();
    void retarget(const std::filesystem::path& file, const std::filesystem::path& root);

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::filesystem::path root_;
    mutable nlohmann::json values_ = nlohmann::json::object();
    // Changes the file did not take yet (a failed write), by key: null for
    // a removal.
    nlohmann::json unsaved_ = nlohmann::json::object();
    mutable std::optional<FileStamp> seen_;
    OptError lastError_;
};

}  // namespace foundation
