#pragma once

// The catalogue of standard settings: factories of the items and of the
// table groups that show the registered ones. Class operations only.
//
// Display names, questions and headers are the English texts, which are
// also the keys of the app's string table.

#include <memory>

#include "Classes/character/settings/KxSettingsGroup.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/settings/KxSettingsItemBuildInfo.h"
#include "Classes/character/settings/KxSettingsItemButton.h"

class KxCommonSettings {
public:
    static std::shared_ptr<KxSettingsItemBool> createViolenceEnabledSetting();
    static std::shared_ptr<KxSettingsItemBool> createLongerListenSetting();
    static std::shared_ptr<KxSettingsItemBool> createUseRecordedVideosSetting();
    static std::shared_ptr<KxSettingsItemBool> createChildModeSetting();
    static std::shared_ptr<KxSettingsItemBool> createDazzloToysSetting();
    static std::shared_ptr<KxSettingsItemButton> createSharingResetLoginSetting();
    static std::shared_ptr<KxSettingsItemBool> createUseDevelGaeSetting();
    static std::shared_ptr<KxSettingsItemBuildInfo> createBuildInfoSetting();
    static std::shared_ptr<KxSettingsItemButton> createSendLogSetting();
    static std::shared_ptr<KxSettingsItemButton> createIcloudStorageSizeInfoSetting();
    static std::shared_ptr<KxSettingsItemButton> createClickableButtonWithName(const std::string& name,
                                                                               KxSettingsItemButton::Action action);
    static std::shared_ptr<KxSettingsItemButton> createBannerAdsButtonWithName(const std::string& name,
                                                                               KxSettingsItemButton::Action action);
    static std::shared_ptr<KxSettingsItemButton> createInterstitialAdsButtonWithName(
        const std::string& name, KxSettingsItemButton::Action action);

    // The registered items themselves (null when not registered).
    static std::shared_ptr<KxSettingsItem> createViolenceEnabledViewItem();
    static std::shared_ptr<KxSettingsItem> createLongerListenViewItem();
    static std::shared_ptr<KxSettingsItem> createDazzloToysViewItem();
    static std::shared_ptr<KxSettingsItem> createUseRecorderVideosViewItem();
    static std::shared_ptr<KxSettingsItem> createSharingResetLoginViewItem();
    // A new group headed "Facebook & YouTube" (or "Facebook Login" when
    // `youTube` is false) with the registered "clear_login_data".
    static std::shared_ptr<KxSettingsGroup> createSharingResetViewGroup(bool youTube);
    // A new group headed "Build Info" with the registered developer items.
    static std::shared_ptr<KxSettingsGroup> createDevelViewGroup();
};
