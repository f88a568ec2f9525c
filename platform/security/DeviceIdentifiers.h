#pragma once

#include <optional>
#include <string>

namespace security {

// The system's device identifiers, as upper-case UUID texts:
// - the identifier for vendor: one per device and vendor, derived from the
//   machine id and the vendor's name (never the machine id itself);
// - the advertising identifier and whether the user allows ad tracking.
// Tests replace any of them; the replacements belong to the current app
// context.
class DeviceIdentifiers {
public:
    // None when the system offers none (no machine id).
    static std::optional<std::string> identifierForVendor(const std::string& vendor);
    static std::optional<std::string> advertisingIdentifier();
    static bool isAdvertisingTrackingEnabled();

    // Overrides: a value (the text, possibly the all-zero UUID), or none for
    // "the system offers none".
    static void setIdentifierForVendor(std::optional<std::string> id);
    static void setAdvertisingIdentifier(std::optional<std::string> id);
    static void setAdvertisingTrackingEnabled(bool enabled);

    // A UUID text made from the first 16 bytes of `bytes` (version 4 and
    // variant bits set), upper case.
    static std::string uuidFromBytes(const std::string& bytes);
};

}  // namespace security
