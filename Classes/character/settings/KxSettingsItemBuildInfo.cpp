/*
 * Carries the build's revision and label as plain strings, with no use of the user defaults.
 */
#include "Classes/character/settings/KxSettingsItemBuildInfo.h"

// All three parameters are strings, so swapping revision and name would still compile; the
// revision comes first.
std::shared_ptr<KxSettingsItemBuildInfo> KxSettingsItemBuildInfo::settingWithKey(const std::string& key,
                                                                                 const std::string& revision,
                                                                                 const std::string& name) {
    return std::make_shared<KxSettingsItemBuildInfo>(key, revision, name);
}

KxSettingsItemBuildInfo::KxSettingsItemBuildInfo(const std::string& key, const std::string& revision,
                                                 const std::string& name)
    : KxSettingsItem(key, KxSettingTypeBuildInfo, name), revision_(revision) {}
