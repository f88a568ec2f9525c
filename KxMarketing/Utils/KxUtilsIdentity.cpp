// The identity operations of KxUtils: the user id shared by the maker's
// apps, the vendor id and the advertising id.
#include <algorithm>
#include <mutex>
#include <random>

#include "KxMarketing/Utils/KxKeychainItemWrapper.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/DeviceIdentifiers.h"
#include "platform/security/Digest.h"

namespace {

// Stored ids below this length count as missing, see present(). Freshly scrambled UUIDs have 63 or
// 64 characters and pass.
constexpr size_t kMinimumIdLength = 20;
constexpr const char* kBaseItem = "base3";
constexpr const char* kMigBaseItem = "mbase3";
constexpr const char* kVendorBaseItem = "vbase3";
constexpr const char* kAllZeroUUID = "00000000-0000-0000-0000-000000000000";

// Where the scrambler inserts its random characters, used from the last
// entry to the first; every index fits a text of 36 characters or more.
constexpr unsigned char kInsertIndexes[11] = {3, 31, 7, 19, 0, 25, 12, 36, 5, 22, 14};
constexpr unsigned char kMask[60] = {
    0xAC, 0x84, 0x4C, 0xBB, 0xBC, 0xAB, 0x08, 0x76, 0x9B, 0x3F, 0x19, 0xD0, 0xB7, 0x99, 0x2B,
    0x5D, 0x3F, 0x0F, 0x67, 0xA7, 0x01, 0x78, 0x99, 0x9A, 0xD4, 0xCD, 0x6B, 0xEC, 0xBF, 0xD3,
    0x7E, 0x1C, 0x84, 0xBD, 0x8E, 0xC1, 0x74, 0x6F, 0x4D, 0xDB, 0x1C, 0xC0, 0x0F, 0xA8, 0xCF,
    0xB9, 0x30, 0xD4, 0xE1, 0xA9, 0x1E, 0x3B, 0x5C, 0x1F, 0x94, 0xA6, 0x6A, 0x05, 0xAB, 0x08,
};
// Part of the text that appUUIDShort() hashes, so another value here changes the short id of every
// user.
constexpr const char* kShortIdSalt = "q7Rz!Lm2#Vx9$Kp4%Tw6&Hn1*Bc8(Jd3)Fs5+Gy0";

// The mutex guards both ids and is held for a whole lookup, so two threads cannot each create an
// id. It is not recursive: code that runs under it must not call appUUID() or getKxVendorId().
struct IdentityCache {
    std::mutex mutex;
    std::optional<std::string> uid;
    // Outer none: not asked yet; inner none: the answer was none.
    std::optional<std::optional<std::string>> vendorId;
};

// The ids of this run, per app context.
IdentityCache& cache() { return foundation::Context::current().object<IdentityCache>(); }

// Each thread has its own engine, seeded on first use, so drawing numbers needs no lock.
std::mt19937& rng() {
    thread_local std::mt19937 engine([] {
        auto seed = security::randomBytes(8);
        std::seed_seq seq(seed.begin(), seed.end());
        return std::mt19937(seq);
    }());
    return engine;
}

// Turns a stored text that is too short into none, so callers handle a missing id and an unusable
// one alike.
std::optional<std::string> present(std::optional<std::string> value) {
    if (value && value->size() >= kMinimumIdLength) return value;
    return std::nullopt;
}

std::filesystem::path cachesCopyPath() { return foundation::AppHome::caches() / "kxi" / "kxb"; }

}  // namespace

std::string KxUtils::getBundleIDWithPrefix() {
    return std::string(kTeamPrefix) + "." + foundation::Bundle::main().identifier();
}

std::string KxUtils::sharedAccessGroup() { return std::string(kTeamPrefix) + "." + kSharedAccessGroupSuffix; }

std::string KxUtils::createNewUID() {
    auto bytes = security::randomBytes(16);
    return security::DeviceIdentifiers::uuidFromBytes(std::string(bytes.begin(), bytes.end()));
}

// The letter makes 37 characters of a 36-character UUID and records inside the id where it came
// from.
std::string KxUtils::createNewUIDFromVendorOrRandom() {
    if (auto vendor = getVendorIdFromSystem()) return "v" + *vendor;
    return "r" + createNewUID();
}

// A stored id of 30 characters or more is returned as it is; otherwise a new one is saved before
// it is returned, so later calls find it.
std::string KxUtils::appIID() {
    auto& defaults = foundation::UserDefaults::standard();
    auto stored = defaults.stringForKey("aiid");
    if (stored && stored->size() >= 30) return *stored;
    std::string id = createNewUID();
    defaults.setString(id, "aiid");
    defaults.synchronize();
    return id;
}

// Any read error counts as no copy. The length is not checked here; appUUID() does that through
// present().
std::optional<std::string> KxUtils::getCachesFileBaseID() {
    auto id = foundation::readFile(cachesCopyPath());
    if (id.isError()) return std::nullopt;
    return id.releaseValue();
}

bool KxUtils::setCachesFileBaseID(const std::string& uid) {
    const auto path = cachesCopyPath();
    auto written = foundation::createFolders(path.parent_path());
    // Written only when the folder could be created, so the log line below carries the error of
    // whichever step failed first.
    if (written.hasValue()) written = foundation::writeFileAtomically(path, uid);
    if (written.isError()) foundation::Log::write("The id's copy in the caches is not kept: " + written.error().message);
    return written.hasValue();
}

// The first whole name wins and its value is returned undecoded. For "uid" in "xuid=1&uid=2" the
// hit at 1 follows an "x" and is passed over; the hit at 7 follows "&" and gives "2". A name with
// nothing after "=" gives an empty text, not none.
std::optional<std::string> KxUtils::findUIDParamValue(const std::string& name, const std::string& text) {
    std::string needle = name + "=";
    size_t pos = 0;
    while ((pos = text.find(needle, pos)) != std::string::npos) {
        // Only a whole parameter name counts.
        if (pos == 0 || text[pos - 1] == '&' || text[pos - 1] == '?') {
            size_t start = pos + needle.size();
            size_t end = text.find('&', start);
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        pos += needle.size();
    }
    return std::nullopt;
}

std::optional<std::string> KxUtils::getVendorIdFromSystem() {
    auto id = security::DeviceIdentifiers::identifierForVendor(kTeamPrefix);
    if (!id || id->empty() || *id == kAllZeroUUID) return std::nullopt;
    return id;
}

std::optional<std::string> KxUtils::getOldUIDFromGrid() { return std::nullopt; }

// The random characters make each call answer differently for the same input, so an id that must
// stay the same has to be stored, not computed again. A 37-character input grows to 48 bytes,
// which base64 turns into 64 characters; 36 characters give 47 bytes and 63 characters.
std::string KxUtils::createUIDFromOldUID(const std::string& oldUID) {
    std::string text = oldUID;
    std::uniform_int_distribution<unsigned> dist;
    // Each index refers to the text as already lengthened by the earlier insertions, so the order
    // matters: the first character goes in at 14, the last at 3. Taking them out again would need
    // the opposite order.
    for (int i = 10; i >= 0; --i) {
        // Yields codes 32 to 124, all printable ASCII.
        char c = static_cast<char>(32 + dist(rng()) % 93);
        // A short text gets the character at its end instead: with 10 characters, index 14 becomes
        // 10.
        size_t at = std::min<size_t>(kInsertIndexes[i], text.size());
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    std::reverse(text.begin(), text.end());
    // Runs after the reversal, so mask positions count from the end of the lengthened text. Bytes
    // past the 60th keep their value. The results can be any byte, hence the base64 step.
    for (size_t i = 0; i < text.size() && i < sizeof kMask; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ kMask[i]);
    return webSafeBase64StringFromData(text);
}

std::optional<std::string> KxUtils::getKeychainBaseID() {
    return KxKeychainItemWrapper::getKeychainStringForId(kBaseItem, sharedAccessGroup());
}

bool KxUtils::setKeychainBaseID(const std::string& uid) {
    return KxKeychainItemWrapper::setKeychainString(uid, kBaseItem, sharedAccessGroup());
}

std::optional<std::string> KxUtils::getKeychainMigBaseID() {
    return KxKeychainItemWrapper::getKeychainStringForId(kMigBaseItem, sharedAccessGroup());
}

bool KxUtils::setKeychainMigBaseID(const std::string& uid) {
    return KxKeychainItemWrapper::setKeychainString(uid, kMigBaseItem, sharedAccessGroup());
}

std::optional<std::string> KxUtils::getKeychainVendorBaseID() {
    return KxKeychainItemWrapper::getKeychainStringForId(kVendorBaseItem, sharedAccessGroup());
}

bool KxUtils::setKeychainVendorBaseID(const std::string& vid) {
    return KxKeychainItemWrapper::setKeychainString(vid, kVendorBaseItem, sharedAccessGroup());
}

// Changes the two keychain items only; the id held in cache() and the copy in Caches stay.
void KxUtils::resetUUID() {
    setKeychainBaseID("");
    setKeychainMigBaseID("");
}

std::string KxUtils::appUUIDShort() { return KxURLUtils::sha1StringWithString(kShortIdSalt + appUUID()); }

// Tries the sources in a fixed order and keeps the first usable id in cache(), so later calls in
// the run touch neither keychain nor file.
std::string KxUtils::appUUID() {
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.uid) return *c.uid;
    if (auto stored = present(getKeychainBaseID())) {
        foundation::Log::debug("AppInit: r=1");
        c.uid = *stored;
        return *c.uid;
    }
    // Reached when the keychain has no usable id. The copy is used as it stands and is not written
    // back to the keychain.
    if (auto copy = present(getCachesFileBaseID())) {
        foundation::Log::debug("AppInit: f=1");
        c.uid = *copy;
        return *c.uid;
    }
    std::string source = getOldUIDFromGrid().value_or(createNewUIDFromVendorOrRandom());
    std::string uid = createUIDFromOldUID(source);
    // A failed write does not stop the call: the new id still serves this run. If neither copy is
    // kept, a later run makes a different one.
    bool written = setKeychainBaseID(uid);
    foundation::Log::debug(std::string("AppInit: w=") + (written ? "1" : "0"));
    setCachesFileBaseID(uid);
    c.uid = uid;
    return uid;
}

std::optional<std::string> KxUtils::getKxAdvertisingId() {
    auto id = security::DeviceIdentifiers::advertisingIdentifier();
    if (!id || id->empty()) return std::nullopt;
    std::string text = *id;
    // Added before scrambling, so the mark is hidden in the result and its length goes from 63 to
    // 64 characters.
    if (!security::DeviceIdentifiers::isAdvertisingTrackingEnabled()) text = "-" + text;
    return createUIDFromOldUID(text);
}

std::optional<std::string> KxUtils::getKxVendorId() {
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Tests the outer optional only, so a remembered none is returned too and the system is not
    // asked again in this run.
    if (c.vendorId) return *c.vendorId;
    // The stored id goes first because scrambling the same vendor id again would give a different
    // text.
    std::optional<std::string> vid = present(getKeychainVendorBaseID());
    if (!vid) {
        auto system = getVendorIdFromSystem();
        if (system) {
            vid = createUIDFromOldUID(*system);
            setKeychainVendorBaseID(*vid);
        }
    }
    c.vendorId = vid;
    return vid;
}

std::string KxUtils::webSafeBase64StringFromData(std::string_view bytes) {
    return foundation::base64Encode(bytes, foundation::kBase64Url);
}
