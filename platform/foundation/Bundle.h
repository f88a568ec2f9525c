#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// The app's manifest: identifier, version and the info dictionary that
// stands in for the phone app's Info.plist. The app ships it as the property
// list kManifestName in its resources folder; the platform knows nothing of
// the app's identity but what that file says. Any thread.
class Bundle {
public:
    static constexpr const char* kManifestName = "Info.plist";

    // The manifest of the current app context, read from AppHome::resources()
    // on first use. A missing or broken manifest is logged and leaves every
    // value empty.
    static Bundle& main();
    // Reads the manifest file in place of the current values; on failure the
    // values stay as they were and the error says why.
    ErrorOr<void> load(const std::filesystem::path& file);

    std::string identifier() const;
    std::string version() const;   // "CFBundleVersion"
    nlohmann::json info() const;   // a copy
    // Every URL scheme of "CFBundleURLTypes" ("CFBundleURLSchemes" of each
    // entry), in order; texts only.
    std::vector<std::string> urlSchemes() const;
    // The app's own id: the first scheme of the first URL type that begins
    // with "kx", else the first of them that does not begin with "fb", else
    // the bundle identifier.
    std::string ownAppId() const;
    void setInfo(const nlohmann::json& info);
    void setInfoValue(const std::string& key, const nlohmann::json& value);

private:
    Bundle();
    nlohmann::json info_;
};

}  // namespace foundation
