#include "platform/security/Keychain.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace security {
namespace {

// The folder set in code, per app context.
struct FolderOverride {
    std::mutex mutex;
    std::optional<fs::path> folder;
};

FolderOverride& folderOverride() { return foundation::Context::current().object<FolderOverride>(); }

fs::path environmentFolder() {
    if (const char* dir = std::getenv(Keychain::kFolderVariable); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "vandrel-keychain";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "vandrel-keychain";
}

// A file name that stands only for the group: every byte outside
// A-Z a-z 0-9 "." "_" "-" is escaped, and "." or ".." cannot come out.
std::string safeName(const std::string& group) {
    std::string out = foundation::percentEncode(group, foundation::ByteSet::alphanumeric().with("_-."));
    if (!out.empty() && out.front() == '.') out.replace(0, 1, "%2E");
    return out;
}

// Seconds a keychain call waits for the group's lock that another process
// holds before it fails.
constexpr double kGroupLockWaitSeconds = 5;

// The group's lock between instances (and the maker's other apps): held
// alone for a change, shared for a read, for the few milliseconds of one
// read or write of the group's file; waited for while another process holds
// it up to kGroupLockWaitSeconds; nothing when it cannot be taken. The
// calling thread pauses meanwhile, the main thread too: a keychain call
// answers before anything else runs, so that no tap or timer runs inside
// it and takes away what its caller is in the middle of.
std::optional<foundation::FileLock> lockGroup(const fs::path& lockFile, bool exclusive) {
    auto lock = foundation::FileLock::onFile(lockFile);
    if (lock.isError()) return std::nullopt;
    const foundation::LockWait::Options options{lockFile.string(),
                                                exclusive ? "to change the keychain" : "to read the keychain",
                                                kGroupLockWaitSeconds};
    const auto held = foundation::LockWait::hold(
        *lock, exclusive ? foundation::FileLock::Mode::Alone : foundation::FileLock::Mode::Shared, options);
    if (held.isError()) {
        foundation::Log::write("Keychain: " + held.error().message);
        return std::nullopt;
    }
    return lock.releaseValue();
}

// Makes the keychain's folder (0700) and those above it: the failure names
// the folder and the system's reason, with the keychain's I/O code.
foundation::ErrorOr<void> ensureFolder(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    foundation::ErrorOr<void> made;
    if (dir.has_parent_path()) made = foundation::createFolders(dir.parent_path());
    if (made.hasValue()) made = foundation::createNewFolder(dir, 0700);
    if (made.hasValue()) return {};
    // The files module's codes are the system's: a name another start took
    // meanwhile is the folder wanted when it is one.
    int err = made.error().code;
    if (err == EEXIST) {
        if (fs::is_directory(dir, ec)) return {};
        err = ENOTDIR;
    }
    return foundation::Error{Keychain::kErrorDomain, Keychain::kIOError,
                             "cannot create the keychain folder " + dir.string() + ": " + std::strerror(err)};
}

struct Store {
    bool readable = true;
    std::vector<KeychainItem> items;
};

Store readStore(const fs::path& file) {
    Store store;
    auto bytes = foundation::readFile(file);
    if (bytes.isError()) {
        store.readable = bytes.error().code == ENOENT;
        return store;
    }
    auto doc = nlohmann::json::parse(*bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("items") || !doc["items"].is_array()) {
        store.readable = false;
        return store;
    }
    auto text = [](const nlohmann::json& o, const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto& o : doc["items"]) {
        if (!o.is_object()) continue;
        KeychainItem item;
        item.accessGroup = text(o, "agrp");
        item.service = text(o, "svce");
        item.account = text(o, "acct");
        item.generic = text(o, "gena");
        item.label = text(o, "labl");
        item.description = text(o, "desc");
        item.accessible = text(o, "pdmn");
        auto data = foundation::base64Decode(text(o, "data"));
        if (!data) continue;
        item.data = *data;
        store.items.push_back(std::move(item));
    }
    return store;
}

bool writeStore(const fs::path& file, const std::vector<KeychainItem>& items) {
    nlohmann::json doc = {{"items", nlohmann::json::array()}};
    for (const auto& i : items) {
        doc["items"].push_back({{"agrp", i.accessGroup},
                                {"svce", i.service},
                                {"acct", i.account},
                                {"gena", i.generic},
                                {"labl", i.label},
                                {"desc", i.description},
                                {"pdmn", i.accessible},
                                {"data", foundation::base64Encode(i.data)}});
    }
    return foundation::writeFileAtomically(file, doc.dump(1), 0600).hasValue();
}

bool matches(const KeychainItem& item, const KeychainQuery& q) {
    return (!q.service || item.service == *q.service) && (!q.account || item.account == *q.account) &&
           (!q.generic || item.generic == *q.generic);
}

fs::path lockFileFor(const fs::path& file) { return fs::path(file.string() + ".lock"); }

}  // namespace

fs::path Keychain::folder() {
    auto& o = folderOverride();
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.folder ? *o.folder : environmentFolder();
}

void Keychain::setFolder(const fs::path& folder) {
    auto& o = folderOverride();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.folder = folder;
}

fs::path Keychain::fileForGroup(const std::string& accessGroup) {
    return folder() / (safeName(accessGroup) + ".keychain");
}

namespace {

foundation::Error keychainError(Keychain::ErrorCode code) {
    const char* message = "";
    switch (code) {
        case Keychain::kParam: message = "no access group"; break;
        case Keychain::kIOError: message = "the keychain file cannot be locked, read or written"; break;
        case Keychain::kDuplicateItem: message = "an item with this service and account exists"; break;
        case Keychain::kItemNotFound: message = "no matching item"; break;
    }
    return foundation::Error{Keychain::kErrorDomain, code, message};
}

// Runs `use(file, store)` on the items of an existing group file, read under
// the group's lock (exclusive for a change). kItemNotFound when the group has
// no file yet; kIOError when it cannot be locked or read.
template <class Result, class Use>
foundation::ErrorOr<Result> withStore(const std::string& accessGroup, bool exclusive, Use&& use) {
    if (accessGroup.empty()) return keychainError(Keychain::kParam);
    fs::path file = Keychain::fileForGroup(accessGroup);
    std::error_code ec;
    if (!fs::exists(file, ec)) return keychainError(Keychain::kItemNotFound);
    const auto lock = lockGroup(lockFileFor(file), exclusive);
    if (!lock) return keychainError(Keychain::kIOError);
    Store store = readStore(file);
    if (!store.readable) return keychainError(Keychain::kIOError);
    return use(file, store);
}

foundation::ErrorOr<void> save(const fs::path& file, const Store& store) {
    if (!writeStore(file, store.items)) return keychainError(Keychain::kIOError);
    return {};
}

}  // namespace

foundation::ErrorOr<KeychainItem> Keychain::copyMatching(const KeychainQuery& query) {
    return withStore<KeychainItem>(
        query.accessGroup, false, [&](const fs::path&, const Store& store) -> foundation::ErrorOr<KeychainItem> {
            for (const auto& i : store.items)
                if (matches(i, query)) return i;
            return keychainError(kItemNotFound);
        });
}

foundation::ErrorOr<void> Keychain::add(const KeychainItem& item) {
    if (item.accessGroup.empty()) return keychainError(kParam);
    fs::path file = fileForGroup(item.accessGroup);
    ZB_TRY(ensureFolder(file.parent_path()));
    const auto lock = lockGroup(lockFileFor(file), true);
    if (!lock) return keychainError(kIOError);
    Store store = readStore(file);
    if (!store.readable) return keychainError(kIOError);  // never overwrite what cannot be read
    for (const auto& i : store.items)
        if (i.service == item.service && i.account == item.account) return keychainError(kDuplicateItem);
    store.items.push_back(item);
    return save(file, store);
}

foundation::ErrorOr<void> Keychain::update(const KeychainQuery& query, const KeychainItem& attributes) {
    return withStore<void>(query.accessGroup, true,
                           [&](const fs::path& file, Store& store) -> foundation::ErrorOr<void> {
        bool found = false;
        for (auto& i : store.items) {
            if (!matches(i, query)) continue;
            found = true;
            KeychainItem next = attributes;
            next.accessGroup = i.accessGroup;
            if (next.service.empty()) next.service = i.service;
            if (next.account.empty()) next.account = i.account;
            i = next;
        }
        if (!found) return keychainError(kItemNotFound);
        return save(file, store);
    });
}

foundation::ErrorOr<void> Keychain::remove(const KeychainQuery& query) {
    return withStore<void>(query.accessGroup, true,
                           [&](const fs::path& file, Store& store) -> foundation::ErrorOr<void> {
        size_t before = store.items.size();
        std::erase_if(store.items, [&](const KeychainItem& i) { return matches(i, query); });
        if (store.items.size() == before) return keychainError(kItemNotFound);
        return save(file, store);
    });
}

}  // namespace security
