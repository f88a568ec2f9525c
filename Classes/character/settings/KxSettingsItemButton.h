#pragma once

#include <functional>

#include "Classes/character/settings/KxSettingsItem.h"
#include "KxMarketing/UI/KxPopupDialog.h"

// A setting that is an action: it stores nothing. Its effect is the posted
// change, after the user accepted its confirmation question when it has one,
// or an action run by the settings table.
class KxSettingsItemButton : public KxSettingsItem, public KxPopupDialogDelegate {
public:
    using Action = std::function<void()>;

    // With a confirmation question.
    static std::shared_ptr<KxSettingsItemButton> settingWithKey(const std::string& key, const std::string& question,
                                                                const std::string& name);
    static std::shared_ptr<KxSettingsItemButton> settingWithKey(const std::string& key, const std::string& name);
    // With the action the table runs when the row is pressed (the target is
    // whatever the action captures; capture it weakly).
    static std::shared_ptr<KxSettingsItemButton> settingWithKey(const std::string& key, const std::string& name,
                                                                Action action);
    KxSettingsItemButton(const std::string& key, const std::string& name);

    std::string getCellReuseKey() const override { return "ButtonCell"; }

    // The confirmation's answer: any index but 0 (refuse) posts the change.
    void dialog(KxPopupDialog& dialog, std::int32_t buttonWithIndexSelected) override;
    // Asks `questionText` in a popup titled "Facebook & YouTube" with the
    // refuse button (index 0) and the confirm button (index 1); the item is
    // the popup's delegate.
    void showConfirmationDialog();

    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }

private:
    Action action_;
};
