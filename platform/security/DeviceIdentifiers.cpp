#include "platform/security/DeviceIdentifiers.h"

#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/security/Digest.h"

namespace security {
namespace {

std::mutex gMutex;
std::optional<std::optional<std::string>> gVendor;
std::optional<std::optional<std::string>> gAdvertising;
std::optional<bool> gTracking;

std::optional<std::string> machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in >> id && !id.empty()) return id;
    }
    return std::nullopt;
}

}  // namespace

std::string DeviceIdentifiers::uuidFromBytes(const std::string& bytes) {
    unsigned char b[16] = {};
    for (size_t i = 0; i < 16 && i < bytes.size(); ++i) b[i] = static_cast<unsigned char>(bytes[i]);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

std::optional<std::string> DeviceIdentifiers::identifierForVendor(const std::string& vendor) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gVendor) return *gVendor;
    }
    auto id = machineId();
    if (!id) return std::nullopt;
    auto digest = hmacSha256(*id, "identifier-for-vendor:" + vendor);
    return uuidFromBytes(std::string(digest.begin(), digest.end()));
}

std::optional<std::string> DeviceIdentifiers::advertisingIdentifier() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gAdvertising) return *gAdvertising;
    }
    auto id = machineId();
    if (!id) return std::nullopt;
    auto digest = hmacSha256(*id, "advertising-identifier");
    return uuidFromBytes(std::string(digest.begin(), digest.end()));
}

bool DeviceIdentifiers::isAdvertisingTrackingEnabled() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gTracking.value_or(true);
}

void DeviceIdentifiers::setIdentifierForVendor(std::optional<std::string> id) {
    std::lock_guard<std::mutex> lock(gMutex);
    gVendor = std::move(id);
}

void DeviceIdentifiers::setAdvertisingIdentifier(std::optional<std::string> id) {
    std::lock_guard<std::mutex> lock(gMutex);
    gAdvertising = std::move(id);
}

void DeviceIdentifiers::setAdvertisingTrackingEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(gMutex);
    gTracking = enabled;
}

void DeviceIdentifiers::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gVendor.reset();
    gAdvertising.reset();
    gTracking.reset();
}

}  // namespace security
