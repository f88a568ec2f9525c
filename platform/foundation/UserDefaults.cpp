#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace foundation {
namespace {

std::mutex gStandardMutex;

// Values left out of a file are logged one by one up to this many.
constexpr std::size_t kMaxLoggedDefaultsDrops = 10;

// What is said of a file to mend while another process holds its folder.
constexpr const char* kDefaultsLeftWhileHeld =
    "left as it is while another process holds its folder, for the next change to mend";

std::int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool textIsTrue(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t textInteger(const std::string& s) {
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);  // saturates on overflow
    return end == s.c_str() ? 0 : static_cast<std::int64_t>(v);
}

double textDouble(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? 0.0 : v;
}

std::string numberText(const json& v) {
    if (v.is_number_float()) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
        return std::string(buf, r.ptr);
    }
    return v.dump();
}

// What `change` makes of `key` in `values`.
json changedValue(const json& values, const std::string& key, const UserDefaults::Change& change) {
    return change(values.value(key, json()));
}

// Stores `now` as `key` in `values` (null removes it); false (and nothing
// changed) when it has no property-list form.
bool storeValue(json& values, const std::string& key, json now) {
    if (now.is_null()) {
        values.erase(key);
        return true;
    }
    if (!PropertyList::isPropertyList(json::object({{key, now}}))) return false;
    values[key] = std::move(now);
    return true;
}

// Makes `change` of `key` in `values`; false (and nothing changed) when its
// answer has no property-list form.
bool applyChange(json& values, const std::string& key, const UserDefaults::Change& change) {
    return storeValue(values, key, changedValue(values, key, change));
}

}  // namespace

// The lock of the file's folder as a store found it:
// - Alone: held alone while the store takes in the file's values and
//   writes its change over them, so that no other store writes between the
//   two;
// - HeldByAnother: another holder keeps it; lock() is the lock to wait for,
//   why() says why a thread's wait for it ended, when one did;
// - NoLock: the folder cannot be made or locked; the write then says why it
//   fails, if it does;
// - Moved: the store was re-targeted at another file while this waited: the
//   change was made for a file the store no longer keeps, and goes as the
//   changes kept for that file went.
class UserDefaults::FolderHold {
public:
    enum class State { Alone, HeldByAnother, NoLock, Moved };

    static FolderHold alone(FileLock lock) { return FolderHold(State::Alone, std::move(lock), std::nullopt); }
    static FolderHold heldByAnother(FileLock lock, OptError why = std::nullopt) {
        return FolderHold(State::HeldByAnother, std::move(lock), std::move(why));
    }
    static FolderHold noLock() { return FolderHold(State::NoLock, std::nullopt, std::nullopt); }
    static FolderHold moved() { return FolderHold(State::Moved, std::nullopt, std::nullopt); }

    bool is(State state) const { return state_ == state; }
    // Whether the store writes the file now: the folder is held alone, or
    // there is no lock to hold.
    bool writesNow() const { return state_ == State::Alone || state_ == State::NoLock; }
    // Alone and HeldByAnother only.
    FileLock& lock() { return *lock_; }
    const OptError& why() const { return why_; }

private:
    FolderHold(State state, std::optional<FileLock> lock, OptError why)
        : state_(state), lock_(std::move(lock)), why_(std::move(why)) {}

    State state_;
    std::optional<FileLock> lock_;
    OptError why_;
};

UserDefaults::FolderHold UserDefaults::tryFolderLocked() const {
    const fs::path folder = file_.parent_path();
    if (folder.empty() || createFolders(folder).isError()) return FolderHold::noLock();
    auto lock = LockWait::tryFolderAlone(folder);
    if (lock.isError()) return FolderHold::noLock();
    return lock->heldAlone() ? FolderHold::alone(lock.releaseValue()) : FolderHold::heldByAnother(lock.releaseValue());
}

UserDefaults::FolderHold UserDefaults::awaitFolder(std::unique_lock<std::mutex>* letGoBetweenTries, bool lastStore) {
    FolderHold hold = tryFolderLocked();
    // The first last store once the run is ending waits on any thread: its
    // changes would be lost otherwise.
    const bool last = lastStore && !lastStoreWaited_;
    const bool mainLoopWaits = wait_ && waitFile_ == file_;
    if (!hold.is(FolderHold::State::HeldByAnother) || ((isMainThread() || mainLoopWaits) && !last)) return hold;
    lastStoreWaited_ = lastStoreWaited_ || last;
    const fs::path file = file_;
    LockWait::Options options{file.parent_path().string(), "to store the preferences",
                              last ? kLastStoreWaitSeconds : kLockWaitSeconds};
    options.outlastsTheRun = last;
    // The store is let go between tries (its reads and the main thread's
    // changes go on); the folder's lock is taken only with the store held,
    // so that its changes never find it taken by one of their own.
    auto held = LockWait::hold(hold.lock(), FileLock::Mode::Alone, options, letGoBetweenTries);
    if (file_ != file) return FolderHold::moved();
    if (held.isError()) return FolderHold::heldByAnother(std::move(hold.lock()), held.releaseError());
    return FolderHold::alone(std::move(hold.lock()));
}

fs::path UserDefaults::standardPath() {
    std::string id = Bundle::main().identifier();
    if (id.empty()) id = "app";
    return AppHome::preferences() / (id + ".plist");
}

UserDefaults& UserDefaults::standard() {
    // The store of the app context starts targeted at no file: reading a file
    // may move it aside, so each target is read once, under the lock.
    auto store =
        Context::current().findOrCreate<UserDefaults>([] { return std::make_shared<UserDefaults>(fs::path()); });
    const fs::path home = AppHome::home();
    fs::path current = standardPath();
    std::lock_guard<std::mutex> lock(gStandardMutex);
    if (store->filePath() != current) store->retarget(current, home);
    return *store;
}

UserDefaults::UserDefaults(fs::path file) : UserDefaults(file, file.parent_path()) {}

UserDefaults::UserDefaults(fs::path file, fs::path root) : file_(std::move(file)), root_(std::move(root)) { load(); }

void UserDefaults::retarget(const fs::path& file, const fs::path& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = file;
    root_ = root;
    values_ = json::object();
    unsaved_.clear();
    repairPending_ = false;
    lastError_.reset();
    // The wait for the file kept so far ends: at once on the main thread,
    // through the main loop from another.
    endSpentWaitLocked();
    load();
}

std::optional<UserDefaults::FileStamp> UserDefaults::stampOf(const fs::path& file) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{FileIdentity::of(st), static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

UserDefaults::~UserDefaults() = default;

// Called with mutex_ held or from the constructor.
void UserDefaults::load() {
    if (readWholeLocked()) return;
    // Another store may mend the file at the same time: it is read again,
    // and mended, under the folder's lock; while another process holds
    // that, the next change mends it.
    // A file's first reading keeps the store while it waits: nothing reads
    // or changes a file half taken in.
    const bool later = !awaitFolder(nullptr).writesNow();
    readAndMendLocked(later ? Mend::Later : Mend::Now);
    repairPending_ = later;
}

void UserDefaults::repairLocked() {
    if (!repairPending_) return;
    repairPending_ = false;
    // The mending stores what the file held; this store's changes go over it.
    std::vector<Unsaved> kept = std::exchange(unsaved_, {});
    readAndMendLocked(Mend::Now);
    unsaved_ = std::move(kept);
    for (const auto& change : unsaved_) applyChange(values_, change.key, change.change);
}

bool UserDefaults::readWholeLocked() {
    // Taken before the read: a change made in between is read again later.
    const auto stamp = stampOf(file_);
    auto contents = PropertyList::readFileContents(file_);
    // A missing file is a fresh store.
    const bool missing = contents.isError() && contents.error().code == PropertyList::kMissingFile;
    const bool whole = contents.hasValue() && contents->value.is_object() && contents->dropped.empty();
    if (!missing && !whole) return false;
    seen_ = stamp;
    values_ = whole ? std::move(contents->value) : json::object();
    return true;
}

void UserDefaults::readAndMendLocked(Mend mend) {
    // Taken before the read: a change made in between is read again later.
    seen_ = stampOf(file_);
    values_ = json::object();
    auto contents = PropertyList::readFileContents(file_);
    if (contents.isError() && contents.error().code == PropertyList::kMissingFile) return;
    if (contents.hasValue() && contents->value.is_object()) return takeReadableLocked(contents.releaseValue(), mend);
    const std::string malformed = "not a dictionary: " + file_.string();
    lastError_ = contents.hasValue() ? Error{PropertyList::kErrorDomain, PropertyList::kMalformed, malformed}
                                     : contents.error();
    setAsideUnreadableLocked(mend);
}

void UserDefaults::takeReadableLocked(PropertyList::Contents contents, Mend mend) {
    values_ = std::move(contents.value);
    const auto& dropped = contents.dropped;
    if (dropped.empty()) return;
    const auto say = [this](const std::string& what) {
        Log::write("Preferences file " + file_.string() + ": " + what);
    };
    // A preference that lost part of its value is left out whole: the rest
    // of the app never sees half a value.
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        if (!dropped[i].rootKey.empty()) values_.erase(dropped[i].rootKey);
        if (i < kMaxLoggedDefaultsDrops)
            say("left out the value at '" + dropped[i].path + "' (" + dropped[i].reason + ")");
    }
    if (mend == Mend::Later) return say(kDefaultsLeftWhileHeld);
    if (auto aside = putAside(file_, kDamagedTag, AsideMode::KeepCopy); aside.hasValue()) {
        say("the file as it was is kept as " + aside->filename().string());
        saveLocked();
    } else {
        say("could not keep the file aside (" + aside.error().message + "); it stays until the next change");
    }
}

void UserDefaults::setAsideUnreadableLocked(Mend mend) {
    const std::string name = file_.string();
    std::error_code ec;
    if (!fs::is_regular_file(file_, ec)) {
        // Something other than a file at the name, or other than a folder
        // above it, would keep every value from being stored: it is kept
        // aside as a damaged file is, and the next change stores the file anew.
        std::string what = "starting with defaults";
        if (mend == Mend::Later) {
            what = std::string(kDefaultsLeftWhileHeld) + ", " + what;
        } else if (const auto blocking = blockingEntry(file_, root_, ItemKind::File)) {
            const auto aside = putAside(*blocking);
            what = aside.hasValue() ? "kept " + blocking->string() + " as " + aside->filename().string() + ", " + what
                                    : "could not keep " + blocking->string() + " aside (" + aside.error().message +
                                          "), " + what;
        }
        Log::write("Preferences file " + name + " cannot be read (" + lastError_->message + "); " + what);
        return;
    }
    std::string what = kDefaultsLeftWhileHeld;
    if (mend == Mend::Now) {
        const auto aside = putAside(file_);
        what = aside.hasValue() ? "kept it as " + aside->filename().string()
                                : "could not keep it aside (" + aside.error().message + ")";
    }
    Log::write("Preferences file " + name + " is damaged (" + lastError_->message + "); " + what +
               ", starting with defaults");
}

void UserDefaults::refreshLocked() const {
    const auto now = stampOf(file_);
    if (!now || now == seen_) return;
    seen_ = now;
    auto contents = PropertyList::readFileContents(file_);
    if (contents.isError() || !contents->value.is_object() || !contents->dropped.empty()) {
        // What another store left there that cannot be read is replaced by
        // this store's values at its next change.
        Log::write("Preferences file " + file_.string() + " changed and cannot be read (" +
                   (contents.isError() ? contents.error().message : std::string("not a whole dictionary")) +
                   "); keeping the values read before");
        return;
    }
    values_ = std::move(contents->value);
    for (const auto& change : unsaved_) applyChange(values_, change.key, change.change);
}

bool UserDefaults::changeLocked(std::unique_lock<std::mutex>& store, const std::string& key, Change change) {
    // The file is read once the folder's lock is held, after any wait.
    FolderHold folder = awaitFolder(&store);
    if (folder.is(FolderHold::State::Moved)) return false;
    if (folder.is(FolderHold::State::Alone)) repairLocked();
    refreshLocked();
    json now = changedValue(values_, key, change);
    // Removing what is not there, with no change of it waiting, stores nothing.
    if (!values_.contains(key) && now.is_null() &&
        std::none_of(unsaved_.begin(), unsaved_.end(), [&](const Unsaved& u) { return u.key == key; }))
        return true;
    if (!storeValue(values_, key, std::move(now))) return false;
    unsaved_.push_back({key, std::move(change)});
    return storeLocked(std::move(folder));
}

bool UserDefaults::storeFromFileLocked(FolderHold folder) {
    if (folder.is(FolderHold::State::Alone)) repairLocked();
    refreshLocked();
    return storeLocked(std::move(folder));
}

bool UserDefaults::storeLocked(FolderHold folder) {
    if (folder.writesNow()) return saveLocked();
    // Once the run's last store has waited, no later store waits: what is
    // kept in memory then goes with the run.
    const bool lost = lastStoreWaited_ && LockWaitContext::current().runEnding();
    lastError_ = folder.why() ? *folder.why()
                              : Error{kErrorDomain, kFolderHeld,
                                      "another process holds " + file_.parent_path().string() +
                                          (lost ? " as the run ends; the preferences kept in memory are not stored"
                                                : "; the preferences are kept in memory until it lets go")};
    waitOnTheMainLoopLocked(std::move(folder));
    return false;
}

bool UserDefaults::saveLocked() {
    auto written = createFolders(file_.parent_path());
    if (written.hasValue()) written = PropertyList::writeFile(values_, file_);
    lastError_ = errorOf(written);
    if (written.isError()) return false;
    unsaved_.clear();
    seen_ = stampOf(file_);
    // A wait for the folder that an earlier change began has nothing left to store.
    endSpentWaitLocked();
    return true;
}

void UserDefaults::waitOnTheMainLoopLocked(FolderHold folder) {
    // Once the run is ending nothing is waited for here: its last store
    // waits instead (synchronize). Another thread's change that waited in
    // vain is kept for the next change, or for the main loop's wait when
    // one is going.
    if (wait_ || !folder.is(FolderHold::State::HeldByAnother) || !isMainThread() ||
        LockWaitContext::current().runEnding())
        return;
    LockWait::Options options{file_.parent_path().string(), "to store the preferences", kLockWaitSeconds};
    // The wait is this store's: it ends with it, and its answer finds it.
    waitFile_ = file_;
    wait_ = LockWait::start(std::move(folder.lock()), FileLock::Mode::Alone, std::move(options),
                            [this](ErrorOr<FileLock> held) {
                                std::unique_ptr<LockWait> ended;
                                std::lock_guard<std::mutex> lock(mutex_);
                                ended = std::move(wait_);
                                waitAnsweredLocked(std::move(held));
                            });
}

void UserDefaults::waitAnsweredLocked(ErrorOr<FileLock> held) {
    // What a later store kept needs nothing more.
    if (unsaved_.empty() && !repairPending_) return;
    // Re-targeted from another thread meanwhile: what is kept now is for
    // another folder, tried anew.
    if (waitFile_ != file_) {
        storeFromFileLocked(tryFolderLocked());
        return;
    }
    if (held.isError()) {
        lastError_ = held.error();
        LockWaitContext::current().say("the preferences are kept in memory: " + held.error().message);
        return;
    }
    storeFromFileLocked(FolderHold::alone(held.releaseValue()));
}

void UserDefaults::endSpentWaitLocked() {
    if (!wait_ || (!(unsaved_.empty() && !repairPending_) && waitFile_ == file_)) return;
    if (isMainThread()) {
        // Its answer's changes go as the store's go: none are kept, or they
        // are kept for another file, whose changes wait on their own folder.
        wait_.reset();
        if (!unsaved_.empty()) storeFromFileLocked(tryFolderLocked());
        return;
    }
    // The loop may be running the wait now: the loop ends it, if it still
    // has nothing to store then.
    TaskRunner::main().post(bindWeak(weak_.handle(), [](UserDefaults& self) {
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.endSpentWaitLocked();
    }));
}

json UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    return values_.value(key, json());
}

bool UserDefaults::hasObjectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    return values_.contains(key);
}

bool UserDefaults::boolForKey(const std::string& key) const { return boolValue(objectForKey(key)); }

bool UserDefaults::boolValue(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_number()) return v.get<std::int64_t>() != 0;
    if (v.is_string()) return textIsTrue(v.get<std::string>());
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const { return integerValue(objectForKey(key)); }

std::int64_t UserDefaults::integerValue(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_float()) return clampToInt64(v.get<double>());
    if (v.is_number()) return v.get<std::int64_t>();
    if (v.is_string()) return textInteger(v.get<std::string>());
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return textDouble(v.get<std::string>());
    return 0.0;
}

float UserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
    if (v.is_number()) return numberText(v);
    return std::nullopt;
}

std::optional<json> UserDefaults::arrayForKey(const std::string& key) const {
    json v = objectForKey(key);
    return v.is_array() ? std::optional(std::move(v)) : std::nullopt;
}

std::optional<json> UserDefaults::dictionaryForKey(const std::string& key) const {
    json v = objectForKey(key);
    return v.is_object() ? std::optional(std::move(v)) : std::nullopt;
}

std::optional<UserDefaults::Bytes> UserDefaults::dataForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_binary()) return Bytes(v.get_binary().begin(), v.get_binary().end());
    return std::nullopt;
}

json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    return values_;
}

bool UserDefaults::setObject(const json& value, const std::string& key) {
    if (value.is_null()) return removeObjectForKey(key);
    if (!PropertyList::isPropertyList(json::object({{key, value}}))) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    return changeLocked(lock, key, [value](const json&) { return value; });
}

bool UserDefaults::removeObjectForKey(const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changeLocked(lock, key, [](const json&) { return json(); });
}

bool UserDefaults::update(const std::string& key, Change change) {
    if (!change) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    return changeLocked(lock, key, std::move(change));
}

bool UserDefaults::setBool(bool value, const std::string& key) { return setObject(json(value), key); }
bool UserDefaults::setInteger(std::int64_t value, const std::string& key) { return setObject(json(value), key); }
bool UserDefaults::setDouble(double value, const std::string& key) { return setObject(json(value), key); }
bool UserDefaults::setFloat(float value, const std::string& key) {
    return setObject(json(static_cast<double>(value)), key);
}
bool UserDefaults::setString(const std::string& value, const std::string& key) { return setObject(json(value), key); }
bool UserDefaults::setData(const Bytes& value, const std::string& key) { return setObject(json::binary(value), key); }

bool UserDefaults::synchronize() {
    std::unique_lock<std::mutex> lock(mutex_);
    FolderHold folder = awaitFolder(&lock, LockWaitContext::current().runEnding());
    if (folder.is(FolderHold::State::Moved)) return false;
    return storeFromFileLocked(std::move(folder));
}

OptError UserDefaults::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

fs::path UserDefaults::filePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_;
}

}  // namespace foundation
