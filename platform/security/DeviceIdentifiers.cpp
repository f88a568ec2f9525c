/*
 * Derives stable device identifiers in UUID form from the machine id, without showing that id.
 * Each getter looks first for an override in the current app context and only then reads the
 * machine id, hashes it with a label of its own and formats the digest. The context's mutex guards
 * the overrides in getters and setters alike; it is released before any file is read.
 */
#include "platform/security/DeviceIdentifiers.h"

#include <fstream>
#include <mutex>

#include "platform/foundation/Context.h"
#include "platform/foundation/Hex.h"
#include "platform/security/Digest.h"

namespace security {
namespace {

// The values tests put in place of the system's, per app context.
struct Overrides {
    std::mutex mutex;
    // The outer optional tells whether an override is set, the inner one what it says. A setter
    // given none still sets the outer one, so the getter answers none instead of asking the
    // system.
    std::optional<std::optional<std::string>> vendor;
    std::optional<std::optional<std::string>> advertising;
    std::optional<bool> tracking;
};

Overrides& overrides() { return foundation::Context::current().object<Overrides>(); }

std::optional<std::string> machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        // Reading with >> stops at white space, so the file's line end does not become part of the
        // id.
        if (in >> id && !id.empty()) return id;
    }
    return std::nullopt;
}

}  // namespace

std::string DeviceIdentifiers::uuidFromBytes(const std::string& bytes) {
    unsigned char b[16] = {};
    // Input shorter than 16 bytes leaves the rest zero; longer input is cut.
    for (size_t i = 0; i < 16 && i < bytes.size(); ++i) b[i] = static_cast<unsigned char>(bytes[i]);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 8-4-4-4-12 upper-case hex digits.
    std::string out = foundation::hexEncode(b, sizeof b, foundation::HexLetters::Upper);
    // The positions count the dashes already put in, so they must go in ascending order.
    for (size_t dash : {8, 13, 18, 23}) out.insert(dash, 1, '-');
    return out;
}

std::optional<std::string> DeviceIdentifiers::identifierForVendor(const std::string& vendor) {
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.vendor) return *o.vendor;
    }
    auto id = machineId();
    if (!id) return std::nullopt;
    // The machine id is the key and the label the message; changing the label changes every
    // identifier derived with it. Only the first 16 of the 32 digest bytes are used.
    auto digest = hmacSha256(*id, "identifier-for-vendor:" + vendor);
    return uuidFromBytes(std::string(digest.begin(), digest.end()));
}

std::optional<std::string> DeviceIdentifiers::advertisingIdentifier() {
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.advertising) return *o.advertising;
    }
    auto id = machineId();
    if (!id) return std::nullopt;
    auto digest = hmacSha256(*id, "advertising-identifier");
    return uuidFromBytes(std::string(digest.begin(), digest.end()));
}

bool DeviceIdentifiers::isAdvertisingTrackingEnabled() {
    auto& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.tracking.value_or(true);
}

void DeviceIdentifiers::setIdentifierForVendor(std::optional<std::string> id) {
    auto& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.vendor = std::move(id);
}

void DeviceIdentifiers::setAdvertisingIdentifier(std::optional<std::string> id) {
    auto& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.advertising = std::move(id);
}

void DeviceIdentifiers::setAdvertisingTrackingEnabled(bool enabled) {
    auto& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.tracking = enabled;
}

}  // namespace security
