/*
 * Two families of factories share one set of string keys: the first builds new items with their
 * default and display text, the second looks up the item already registered under a key through
 * KxSettingsController. Building an item does not register it; it has to go through addSetting
 * before the lookups and groups below can find it. The groups hold the registered items
 * themselves, so a table row and any other lookup of the key refer to one object.
 */
#include "Classes/character/settings/KxCommonSettings.h"

#include "Classes/character/settings/KxSettingsController.h"

#ifndef ZB_SOURCE_REVISION
// A definition given by the build takes precedence; this one keeps createBuildInfoSetting
// compiling without it.
#define ZB_SOURCE_REVISION "0000000000000000000000000000000000000000"
#endif

// The key also names the stored value, so renaming it would lose the user's choice and bring back
// the default, here on.
std::shared_ptr<KxSettingsItemBool> KxCommonSettings::createViolenceEnabledSetting() {
    return KxSettingsItemBool::settingWithKey("violence_enabled", true, "Violence");
}

std::shared_ptr<KxSettingsItemBool> KxCommonSettings::createLongerListenSetting() {
    return KxSettingsItemBool::settingWithKey("longer_silence_listen", false, "Longer listening time");
}

std::shared_ptr<KxSettingsItemBool> KxCommonSettings::createUseRecordedVideosSetting() {
    return KxSettingsItemBool::settingWithKey("user_recorded_videos", true, "User recorded videos");
}

// KxSettingsController::settingChildMode looks for this key and this kind; if either changed,
// child mode would read as off.
std::shared_ptr<KxSettingsItemBool> KxCommonSettings::createChildModeSetting() {
    return KxSettingsItemBool::settingWithKey("child_mode", false, "Child friendly mode");
}

std::shared_ptr<KxSettingsItemBool> KxCommonSettings::createDazzloToysSetting() {
    return KxSettingsItemBool::settingWithKey("dazzlo_toys", false, "Dazzlo toys");
}

std::shared_ptr<KxSettingsItemButton> KxCommonSettings::createSharingResetLoginSetting() {
    return KxSettingsItemButton::settingWithKey("clear_login_data", "Are you sure you want to clear login data?",
                                                "Clear login data");
}

std::shared_ptr<KxSettingsItemBool> KxCommonSettings::createUseDevelGaeSetting() {
    return KxSettingsItemBool::settingWithKey("devel_gae", false, "Use Devel GAE");
}

// The date and time are those of compiling this source file, so an incremental build that skips it
// keeps the earlier ones.
std::shared_ptr<KxSettingsItemBuildInfo> KxCommonSettings::createBuildInfoSetting() {
    return KxSettingsItemBuildInfo::settingWithKey("build_info", ZB_SOURCE_REVISION, __DATE__ " " __TIME__);
}

std::shared_ptr<KxSettingsItemButton> KxCommonSettings::createSendLogSetting() {
    return KxSettingsItemButton::settingWithKey("send_devel_logs", "Do you want to send logs?", "Send Devel Logs");
}

std::shared_ptr<KxSettingsItemButton> KxCommonSettings::createIcloudStorageSizeInfoSetting() {
    return KxSettingsItemButton::settingWithKey("icloud_storage_size", "Show iCloud storage size info");
}

// Buttons made here share one key, so registering a second replaces the first in the registry.
std::shared_ptr<KxSettingsItemButton> KxCommonSettings::createClickableButtonWithName(
    const std::string& name, KxSettingsItemButton::Action action) {
    return KxSettingsItemButton::settingWithKey("clickable_button", name, std::move(action));
}

std::shared_ptr<KxSettingsItemButton> KxCommonSettings::createBannerAdsButtonWithName(
    const std::string& name, KxSettingsItemButton::Action action) {
    return KxSettingsItemButton::settingWithKey("set_banner_ads", name, std::move(action));
}

std::shared_ptr<KxSettingsItemButton> KxCommonSettings::createInterstitialAdsButtonWithName(
    const std::string& name, KxSettingsItemButton::Action action) {
    return KxSettingsItemButton::settingWithKey("set_interstitial_ads", name, std::move(action));
}

std::shared_ptr<KxSettingsItem> KxCommonSettings::createViolenceEnabledViewItem() {
    return KxSettingsController::settingForKey("violence_enabled");
}

std::shared_ptr<KxSettingsItem> KxCommonSettings::createLongerListenViewItem() {
    return KxSettingsController::settingForKey("longer_silence_listen");
}

std::shared_ptr<KxSettingsItem> KxCommonSettings::createDazzloToysViewItem() {
    return KxSettingsController::settingForKey("dazzlo_toys");
}

std::shared_ptr<KxSettingsItem> KxCommonSettings::createUseRecorderVideosViewItem() {
    return KxSettingsController::settingForKey("user_recorded_videos");
}

std::shared_ptr<KxSettingsItem> KxCommonSettings::createSharingResetLoginViewItem() {
    return KxSettingsController::settingForKey("clear_login_data");
}

std::shared_ptr<KxSettingsGroup> KxCommonSettings::createSharingResetViewGroup(bool youTube) {
    auto group = KxSettingsGroup::groupWithName(youTube ? "Facebook & YouTube" : "Facebook Login");
    // addItem ignores null, so an unregistered item leaves a header with no rows.
    group->addItem(createSharingResetLoginViewItem());
    return group;
}

std::shared_ptr<KxSettingsGroup> KxCommonSettings::createDevelViewGroup() {
    auto group = KxSettingsGroup::groupWithName("Build Info");
    // The key order is the row order, and unregistered keys are skipped: with just "build_info"
    // registered, the group has one item.
    for (const char* key : {"devel_gae", "build_info", "send_devel_logs", "icloud_storage_size"})
        group->addItem(KxSettingsController::settingForKey(key));
    return group;
}
