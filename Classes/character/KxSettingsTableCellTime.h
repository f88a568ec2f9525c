#pragma once

#include <memory>

#include "Classes/character/settings/KxSettingsItemTime.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

// A Time setting's row: its name over its value text, with a disclosure
// arrow. Refreshes itself when its item changes.
class KxSettingsTableCellTime : public ui::TableViewCell {
public:
    explicit KxSettingsTableCellTime(std::shared_ptr<KxSettingsItemTime> item);

    void setSettingsItem(std::shared_ptr<KxSettingsItemTime> item);
    const std::shared_ptr<KxSettingsItemTime>& settingsItem() const { return item_; }
    void appSettingChange(const foundation::Notification& note);

private:
    std::shared_ptr<KxSettingsItemTime> item_;
    foundation::ObserverToken observer_;
};
