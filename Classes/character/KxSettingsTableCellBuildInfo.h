#pragma once

#include <memory>

#include "Classes/character/settings/KxSettingsItemBuildInfo.h"
#include "platform/ui/TableView.h"

// The build's row: its time over its revision, both shrinking to fit.
class KxSettingsTableCellBuildInfo : public ui::TableViewCell {
public:
    explicit KxSettingsTableCellBuildInfo(std::shared_ptr<KxSettingsItemBuildInfo> item);

    void setSettingsItem(std::shared_ptr<KxSettingsItemBuildInfo> item);
    const std::shared_ptr<KxSettingsItemBuildInfo>& settingsItem() const { return item_; }

private:
    std::shared_ptr<KxSettingsItemBuildInfo> item_;
};
