#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WeakFactory.h"

namespace foundation {

class LockWait;

// The app's preferences store: typed values under text keys, kept as json
// values and written atomically to an XML property list after every change
// (a restart sees every value set before it).
// Stores over one file (the app's instances on one home) share it: a change
// is written over what the file holds then, under the folder's lock, so it
// keeps the others' keys, and a read sees their changes once the file has
// changed since this store last read or wrote it; update() reads and writes
// as one step under that lock. The main thread never waits for the lock:
// while another process holds it, the change is kept in memory and stored
// once it lets go (a wait of at most kLockWaitSeconds on the main loop, said
// as it lasts); another thread waits up to that bound without holding up
// the store's reads and other changes, or leaves its change to the main
// loop's wait where one is going.
//
// Any thread may read and change the store; one whose changes wait on the
// main loop is destroyed on the main thread. Values must have a
// property-list form (see PropertyList): objects, arrays, texts, numbers,
// booleans and binary data (json::binary).
class UserDefaults {
public:
    using Bytes = std::vector<std::uint8_t>;
    // What a change makes of the stored value (null when there is none); a
    // null answer removes the key.
    using Change = std::function<nlohmann::json(const nlohmann::json& stored)>;
    static constexpr const char* kErrorDomain = "UserDefaults";
    enum ErrorCode : long { kFolderHeld = 1 };
    // Seconds a change waits for the folder's lock that another process
    // holds, before it is kept in memory only (until the next change).
    static constexpr double kLockWaitSeconds = 10;
    // Seconds the main thread's last store, once the run is ending, waits
    // for that lock: another instance holds it for a write's moment.
    static constexpr double kLastStoreWaitSeconds = 3;

    // The store of the current app context over the current app home:
    // AppHome::preferences()/<bundle id>.plist, with the home as its root.
    // When the home changes, the next call re-targets it to the new home's file.
    static UserDefaults& standard();
    static std::filesystem::path standardPath();

    // A store over `file`, read at once; a missing file is an empty store.
    // A damaged file (not a property list, or not a dictionary) is kept aside
    // as "<name>.damaged-<UTC time>" ("-2", "-3"... when taken) and the store
    // starts empty. A file with values that cannot be read (see PropertyList)
    // is kept aside the same way, the preferences holding them left out and
    // the rest written back at once. Anything else that keeps the file from
    // being stored (a folder or another kind of file at its name, a file
    // where a folder above it belongs) is moved aside the same way, for the
    // next change to store the file anew. Each case is logged. Only what
    // lies below `root` is ever moved: what is in the way at `root` or above
    // it stays, the store starts empty and every change fails (lastError).
    // Without a root, only what stands at the file's own name is moved.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(std::filesystem::path file, std::filesystem::path root);
    ~UserDefaults();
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
    // How boolForKey and integerForKey read a stored value (for an update's change).
    static bool boolValue(const nlohmann::json& stored);
    static std::int64_t integerValue(const nlohmann::json& stored);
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
    // Sets `key` to what `change` makes of its stored value, read from the
    // file and written back as one step under the folder's lock, so that
    // stores counting up one key together lose no step. Where the file
    // cannot be stored now, `change` is made again over what the file holds
    // when it is. An answer without a property-list form is refused: false,
    // and nothing changes. `change` may be called more than once.
    bool update(const std::string& key, Change change);

    // Writes the values now; false (with lastError) when the file cannot be
    // written. Once the run is ending (LockWaitContext::endRun) it is the last
    // store, and the first such waits for the folder's lock up to
    // kLastStoreWaitSeconds on the main thread too.
    bool synchronize();
    // Why the last store, or the file's reading, failed; none once the values are stored.
    OptError lastError() const;
    std::filesystem::path filePath() const;

private:
    // The file as this store last read or wrote it.
    struct FileStamp {
        FileIdentity identity;
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const std::filesystem::path& file);

    // The folder's lock as a store found it (UserDefaults.cpp).
    class FolderHold;
    // One try of the folder's lock, never waiting.
    FolderHold tryFolderLocked() const;
    // With mutex_ held: tries the folder's lock and, where another holder
    // keeps it, waits for it on a thread other than the main one (and for
    // the run's first last store on any), up to its bound, letting go of
    // `letGoBetweenTries` (mutex_'s lock, when given) between tries: the
    // store may change meanwhile, and one re-targeted answers
    // FolderHold::State::Moved. A thread's change that finds the main loop's
    // wait going joins it instead.
    FolderHold awaitFolder(std::unique_lock<std::mutex>* letGoBetweenTries, bool lastStore = false);

    // Reads the file. A file that needs mending (put aside, written anew)
    // is mended under the folder's lock, read again then.
    void load();
    // Reads the file where it needs no mending (a whole dictionary, or no
    // file): true, its values now the store's; else false, nothing read.
    bool readWholeLocked();
    // Reads what the file holds that can be read, and mends it now (under
    // the folder's lock) or leaves that to the next change. Logged.
    enum class Mend { Now, Later };
    void readAndMendLocked(Mend mend);
    // The two cases of readAndMendLocked that it logs: a dictionary with
    // values that cannot be read, and a file that is no dictionary (or no
    // file), whose failure is lastError_.
    void takeReadableLocked(PropertyList::Contents contents, Mend mend);
    void setAsideUnreadableLocked(Mend mend);
    // Makes the mending that load left for later, now that the folder's lock is held.
    void repairLocked();
    // Takes the file's values when another store changed it since; the
    // changes of this store not yet stored are made again over them.
    void refreshLocked() const;
    // Makes `change` of `key` and stores the values.
    bool changeLocked(std::unique_lock<std::mutex>& store, const std::string& key, Change change);
    // Mends, takes in the file's changes and stores the values under `folder`.
    bool storeFromFileLocked(FolderHold folder);
    // Stores the values under `folder`, or keeps them for the main loop's
    // wait, which stores them when another process lets the folder go.
    bool storeLocked(FolderHold folder);
    bool saveLocked();

    // The main loop's wait for the folder, made, ended and freed by the main
    // loop only: waitOnTheMainLoopLocked begins it (main thread, none going);
    // waitAnsweredLocked stores what it kept; endSpentWaitLocked ends it once
    // it has nothing to store or the store keeps another file, at once on the
    // main thread and through the main loop from any other.
    void waitOnTheMainLoopLocked(FolderHold folder);
    void waitAnsweredLocked(ErrorOr<FileLock> held);
    void endSpentWaitLocked();
    void retarget(const std::filesystem::path& file, const std::filesystem::path& root);

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::filesystem::path root_;
    mutable nlohmann::json values_ = nlohmann::json::object();
    // Changes the file did not take yet (a failed write, a folder another
    // process holds), in the order they were made.
    struct Unsaved {
        std::string key;
        Change change;
    };
    std::vector<Unsaved> unsaved_;
    mutable std::optional<FileStamp> seen_;
    OptError lastError_;
    // load found the file to mend while another process held the folder.
    bool repairPending_ = false;
    // The wait for the folder's lock on the main loop, while one lasts, and
    // the file it waits to store.
    std::unique_ptr<LockWait> wait_;
    std::filesystem::path waitFile_;
    // Whether a last store, once the run was ending, has waited already: one
    // wait of kLastStoreWaitSeconds in all.
    bool lastStoreWaited_ = false;
    // For the main loop's work that a thread hands over.
    WeakFactory<UserDefaults> weak_{this};
};

}  // namespace foundation
