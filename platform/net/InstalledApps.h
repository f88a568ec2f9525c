#pragma once

#include <optional>
#include <string>
#include <vector>

namespace net {

// Stands in for the apps installed beside this one, and answers the system's
// question whether a URL can be opened. A URL can be opened when it has a
// well-formed scheme followed by ":" and that scheme (case ignored) is
//   - one of this app's own (the manifest's URL types, foundation::Bundle),
//   - "http", "https" or "mailto", which the system always handles, or
//   - the scheme of an installed app.
// The installed apps come from the deployment configuration
// "/device/installedAppSchemes" (an array of texts) until code sets them
// (tests, the headless app); what code sets belongs to the current app
// context. Thread-safe.
class InstalledApps {
public:
    static constexpr const char* kConfigPointer = "/device/installedAppSchemes";

    static bool canOpenURL(const std::string& url);

    // Replaces the installed apps' schemes; the configuration is no longer read.
    static void setInstalledSchemes(const std::vector<std::string>& schemes);
    static void install(const std::string& scheme);
    static void uninstall(const std::string& scheme);
    // The schemes in force (lower case, sorted).
    static std::vector<std::string> installedSchemes();
};

}  // namespace net
