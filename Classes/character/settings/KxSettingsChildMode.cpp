/*
 * Forwards child mode to the registered settings item and keeps no copy; without that item, reads
 * give false and writes are dropped.
 */
#include "Classes/character/settings/KxSettingsChildMode.h"

#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"

bool KxSettingsChildMode::value() const {
    auto setting = KxSettingsController::settingChildMode();
    return setting && setting->value();
}

void KxSettingsChildMode::setValue(bool on) {
    auto setting = KxSettingsController::settingChildMode();
    if (setting && setting->value() != on) setting->setValue(on);
}
