/*
 * Registers the app's settings and, separately, builds the table sections that show them. A new
 * setting with a row needs an entry in both methods: one creates the item, the other its view.
 * Sections appear in the order they are pushed, with the development group added last.
 */
#include "Classes/character/settings/KxZibboSettingsController.h"

#include "Classes/character/settings/KxCommonSettings.h"

void KxZibboSettingsController::createCustomSettings() {
    // Child mode is registered here but gets no row in the main section below.
    addSetting(KxCommonSettings::createChildModeSetting());
    addSetting(KxCommonSettings::createViolenceEnabledSetting());
    addSetting(KxCommonSettings::createLongerListenSetting());
    addSetting(KxCommonSettings::createUseRecordedVideosSetting());
    addSetting(KxCommonSettings::createSharingResetLoginSetting());
    addSetting(KxCommonSettings::createDazzloToysSetting());
    addDevelSettings();
}

void KxZibboSettingsController::createCustomGroups(Groups& groups) {
    auto main = KxSettingsGroup::groupWithName(std::nullopt);
    main->addItem(KxCommonSettings::createViolenceEnabledViewItem());
    main->addItem(KxCommonSettings::createLongerListenViewItem());
    main->addItem(KxCommonSettings::createUseRecorderVideosViewItem());
    main->addItem(KxCommonSettings::createDazzloToysViewItem());
    groups.push_back(main);
    groups.push_back(KxCommonSettings::createSharingResetViewGroup(true));
    addDevelGroupView(groups);
}
