#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

// The app's manifest: identifier, version and the info dictionary that
// stands in for the phone app's Info.plist.
class Bundle {
public:
    // The manifest of the current app context.
    static Bundle& main();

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
