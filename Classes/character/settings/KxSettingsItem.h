#pragma once

// One local setting, named by a short key. The key is also the user-defaults
// key under which the kinds that have a value keep it; when nothing is stored
// the item answers with a default fixed in code, and that default is never
// written to the store. Every change made through an item posts
// "kxsettingchanged" with the item as object (and as payload, a
// std::shared_ptr<KxSettingsItem>).
//
// Items are made through the kinds' settingWithKey(...) factories and are
// always held by std::shared_ptr. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace foundation {
struct Notification;
}

// The name of the change notification.
inline constexpr const char* kKxSettingChangedNotification = "kxsettingchanged";

// Kind codes (`settType`).
enum KxSettingType : std::int32_t {
    KxSettingTypeBool = 0,
    KxSettingTypeTime = 1,
    KxSettingTypeButton = 2,
    KxSettingTypeString = 3,
    KxSettingTypeBuildInfo = 4,
};

class KxSettingsItem : public std::enable_shared_from_this<KxSettingsItem> {
public:
    static std::shared_ptr<KxSettingsItem> settingWithKey(const std::string& key, std::int32_t type,
                                                          const std::string& name);
    KxSettingsItem(const std::string& key, std::int32_t type, const std::string& name);
    virtual ~KxSettingsItem() = default;
    KxSettingsItem(const KxSettingsItem&) = delete;
    KxSettingsItem& operator=(const KxSettingsItem&) = delete;

    const std::string& getSettingName() const { return settName_; }
    // The value as the settings table shows it ("" for kinds without one).
    virtual std::string getValueString() const { return ""; }
    // The reuse key of the item's table cell.
    virtual std::string getCellReuseKey() const { return "Cell"; }

    // Posts "kxsettingchanged" with this item, synchronously.
    void invokeChangeEvent();

    // The confirmation's button texts; "YES" and "NO" when none was set.
    std::string questionTextYes() const;
    std::string questionTextNo() const;
    void setQuestionTextYes(std::optional<std::string> text) { questionTextYes_ = std::move(text); }
    void setQuestionTextNo(std::optional<std::string> text) { questionTextNo_ = std::move(text); }

    std::int32_t settingType() const { return settType_; }
    const std::string& settingKey() const { return settKey_; }

    const std::optional<std::string>& subViewTitle() const { return subViewTitle_; }
    void setSubViewTitle(std::optional<std::string> title) { subViewTitle_ = std::move(title); }
    // None: the item needs no confirmation.
    const std::optional<std::string>& questionText() const { return questionText_; }
    void setQuestionText(std::optional<std::string> text) { questionText_ = std::move(text); }

    // The item a "kxsettingchanged" notification is about (null for any
    // other notification).
    static std::shared_ptr<KxSettingsItem> fromNotification(const foundation::Notification& note);

private:
    std::string settName_;
    std::string settKey_;
    std::int32_t settType_;
    std::optional<std::string> subViewTitle_;
    std::optional<std::string> questionText_;
    std::optional<std::string> questionTextYes_;
    std::optional<std::string> questionTextNo_;
};
