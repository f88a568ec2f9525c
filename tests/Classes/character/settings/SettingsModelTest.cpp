/*
 * Checks the settings items, the catalogue that registers them and the date arithmetic behind the
 * time items. The catalogue tests look shared items up through KxSettingsController, while the
 * model tests mostly make items of their own. Results are read in two places: UserDefaults for
 * what was stored, and the "kxsettingchanged" notifications, which ChangeLog collects. An item
 * answers with its stored value if there is one and with its coded default otherwise, and setValue
 * stores before it posts. The expectations count on a store that is empty when a test starts.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/character/settings/KxCommonSettings.h"
#include "Classes/character/settings/KxDateLib.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/settings/KxSettingsItemButton.h"
#include "Classes/character/settings/KxSettingsItemString.h"
#include "Classes/character/settings/KxSettingsItemTime.h"
#include "Classes/character/settings/KxSettingsItemTimeInMinutes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ScopedAppContext.h"

namespace {

using foundation::UserDefaults;

// Every "kxsettingchanged" posted while it lives.
class ChangeLog {
public:
    // The observer writes into this object through the captured pointer. token_ is declared last,
    // so the lists exist before the first note can arrive, and the registration ends before they
    // are destroyed.
    ChangeLog()
        : token_(foundation::NotificationCenter::defaultCenter().addObserver(
              "kxsettingchanged", nullptr, [this](const foundation::Notification& note) {
                  objects.push_back(note.object);
                  items.push_back(KxSettingsItem::fromNotification(note));
              })) {}
    // Plain addresses, kept for comparing identity with the sender; items holds what
    // fromNotification made of the same note, at the same index.
    std::vector<const void*> objects;
    std::vector<std::shared_ptr<KxSettingsItem>> items;

private:
    foundation::ObserverToken token_;
};

struct CatalogueRow {
    const char* key;
    KxSettingType type;
    // Compared for the Bool rows only; for the button row it has no meaning.
    bool defaultValue;
    const char* name;
};

const CatalogueRow kCatalogue[] = {
    {"child_mode", KxSettingTypeBool, false, "Child friendly mode"},
    {"violence_enabled", KxSettingTypeBool, true, "Violence"},
    {"longer_silence_listen", KxSettingTypeBool, false, "Longer listening time"},
    {"user_recorded_videos", KxSettingTypeBool, true, "User recorded videos"},
    {"clear_login_data", KxSettingTypeButton, false, "Clear login data"},
    {"dazzlo_toys", KxSettingTypeBool, false, "Dazzlo toys"},
};

TEST(SettingsCatalogue, FreshInstallReadsCodedDefaultsWithoutWritingThem) {
    for (const auto& row : kCatalogue) {
        SCOPED_TRACE(row.key);
        auto item = KxSettingsController::settingForKey(row.key);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->settingKey(), row.key);
        EXPECT_EQ(item->settingType(), row.type);
        EXPECT_EQ(item->getSettingName(), row.name);
        // The cast leaves out the button, which has no value or cell key to check here.
        if (auto b = std::dynamic_pointer_cast<KxSettingsItemBool>(item)) {
            EXPECT_EQ(b->value(), row.defaultValue);
            EXPECT_EQ(b->getCellReuseKey(), "BoolCell");
        }
    }
    // Building the groups and flushing are included on purpose: neither may copy a default into
    // the store. A written default would later count as the user's choice.
    KxSettingsController::getSettingsViewGroups();
    KxSettingsController::flush();
    EXPECT_TRUE(UserDefaults::standard().dictionaryRepresentation().empty());
}

TEST(SettingsCatalogue, StoredValueWinsAlsoWhenItEqualsTheDefault) {
    auto violence = KxSettingsController::settingForKey<KxSettingsItemBool>("violence_enabled");
    ASSERT_TRUE(violence);
    // The same value as the coded default, but it must be written all the same. If it were skipped
    // as no change, the setting would follow the default when that is changed below.
    violence->setValue(true);
    EXPECT_TRUE(UserDefaults::standard().hasObjectForKey("violence_enabled"));
    // The stored YES now answers even where the coded default says otherwise.
    violence->setDefaultValue(false);
    EXPECT_TRUE(violence->value());
}

TEST(SettingsCatalogue, ValueStoredBeforeFirstStartIsHonouredAndSurvivesRestart) {
    UserDefaults::standard().setBool(false, "violence_enabled");
    UserDefaults::standard().setString("yes", "dazzlo_toys");  // another type: the store's conversion
    // Each emplace ends the context before it and then starts a new one, which stands for a
    // restart of the app. The store has to carry the values across.
    std::optional<zbtest::ScopedAppContext> launch;
    launch.emplace();
    // Both expected values are the opposite of the coded defaults, true for violence and false for
    // the toys, so they can only come from the store.
    EXPECT_FALSE(KxSettingsController::settingForKey<KxSettingsItemBool>("violence_enabled")->value());
    EXPECT_TRUE(KxSettingsController::settingForKey<KxSettingsItemBool>("dazzlo_toys")->value());

    KxSettingsController::settingForKey<KxSettingsItemBool>("longer_silence_listen")->setValue(true);
    launch.emplace();
    EXPECT_TRUE(KxSettingsController::settingForKey<KxSettingsItemBool>("longer_silence_listen")->value());
}

TEST(SettingsCatalogue, GroupsAreBuiltAnewOverTheSameItems) {
    const auto first = KxSettingsController::getSettingsViewGroups();
    const auto second = KxSettingsController::getSettingsViewGroups();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // The groups are new objects on each call, so a change to one list does not reach another
    // caller's. The items inside are the registered ones, compared by pointer at the end.
    EXPECT_NE(first[0], second[0]);
    EXPECT_FALSE(first[0]->groupName());
    EXPECT_EQ(first[1]->groupName(), "Facebook & YouTube");

    std::vector<std::string> keys;
    for (const auto& item : first[0]->items())
        keys.push_back(item->settingKey());
    // The order is part of the check. child_mode is in the catalogue too but appears in neither
    // group.
    EXPECT_EQ(keys, (std::vector<std::string>{"violence_enabled", "longer_silence_listen", "user_recorded_videos",
                                              "dazzlo_toys"}));
    ASSERT_EQ(first[1]->items().size(), 1u);
    EXPECT_EQ(first[1]->items()[0], KxSettingsController::settingForKey("clear_login_data"));
    for (size_t g = 0; g < first.size(); ++g)
        EXPECT_EQ(first[g]->items(), second[g]->items());
}

TEST(SettingsCatalogue, LookupsOfMissingOrOtherKinds) {
    EXPECT_FALSE(KxSettingsController::settingForKey("no_such_setting"));
    // The key exists but belongs to a button; the typed lookup answers null instead of an item of
    // the wrong kind.
    EXPECT_FALSE(KxSettingsController::settingForKey<KxSettingsItemBool>("clear_login_data"));
    EXPECT_EQ(KxSettingsController::settingChildMode(), KxSettingsController::settingForKey("child_mode"));
    // The developer items are offered but not registered: their group is empty.
    EXPECT_TRUE(KxCommonSettings::createDevelViewGroup()->items().empty());
    EXPECT_EQ(KxCommonSettings::createSharingResetViewGroup(false)->groupName(), "Facebook Login");
}

TEST(SettingsModel, AddSettingReplacesAnItemOfTheSameKey) {
    KxSettingsController registry;
    auto first = KxSettingsItemBool::settingWithKey("k", false, "First");
    auto second = KxSettingsItemBool::settingWithKey("k", true, "Second");
    registry.addSetting(first);
    registry.addSetting(second);
    // A null item is ignored: the size stays 1, and the item added last under "k" remains.
    registry.addSetting(nullptr);
    ASSERT_EQ(registry.settings().size(), 1u);
    EXPECT_EQ(registry.settings().at("k"), second);
}

TEST(SettingsModel, EverySetValuePostsEvenWithoutAChange) {
    auto item = KxSettingsItemBool::settingWithKey("flag", false, "Flag");
    ChangeLog log;
    item->setValue(false);
    item->setValue(false);
    item->setValue(true, false);  // stores, no post
    // Two of the three calls count. The first two post although false was already the value, and
    // the third changes the value in silence, which the last two checks confirm.
    ASSERT_EQ(log.objects.size(), 2u);
    EXPECT_EQ(log.objects[0], item.get());
    EXPECT_EQ(log.items[1], item);
    EXPECT_TRUE(item->value());
    EXPECT_TRUE(UserDefaults::standard().boolForKey("flag"));
}

// The observer asks the item for its value from inside setValue, so storing has to come before
// posting. The other way round it would see the default false first and then the stored true,
// giving {false, true}.
TEST(SettingsModel, ObserversSeeTheStoredValue) {
    auto item = KxSettingsItemBool::settingWithKey("flag", false, "Flag");
    std::vector<bool> seen;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "kxsettingchanged", nullptr, [&](const foundation::Notification& note) {
            seen.push_back(std::dynamic_pointer_cast<KxSettingsItemBool>(KxSettingsItem::fromNotification(note))->value());
        });
    item->setValue(true);
    item->setValue(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(SettingsModel, TimeValuesAreStoredAsWholeSeconds) {
    struct Case {
        double in;
        long long stored;
    };
    // The fraction is cut off towards zero, not rounded: 3599.9 becomes 3599, and -3.7 becomes -3
    // rather than -4.
    const Case cases[] = {{3599.9, 3599}, {-3.7, -3}, {0.4, 0}, {86399.0, 86399}};
    auto item = KxSettingsItemTime::settingWithKey("reminder", 600.5, "Reminder");
    EXPECT_DOUBLE_EQ(item->value(), 600.5);  // the default is not truncated
    EXPECT_EQ(item->getCellReuseKey(), "TimeCell");
    ChangeLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        item->setValue(c.in);
        EXPECT_EQ(UserDefaults::standard().objectForKey("reminder"), nlohmann::json(c.stored));
        EXPECT_DOUBLE_EQ(item->value(), static_cast<double>(c.stored));
    }
    item->setValue(12.0, false);
    // Four cases, four posts; the call just above stored its 12 seconds without one.
    EXPECT_EQ(log.objects.size(), std::size(cases));
}

TEST(SettingsModel, TimeItemRoundTripsThroughADate) {
    auto item = KxSettingsItemTime::settingWithKey("reminder", 0, "Reminder");
    // 08:30:15 is 30615 seconds after midnight. Having no fraction, it survives the storing in
    // whole seconds, so the date must come back equal.
    const foundation::Date at = KxDateLib::getDateFromMidnightSecondsOffset(8 * 3600 + 30 * 60 + 15);
    item->setValueWithDate(at);
    EXPECT_DOUBLE_EQ(item->value(), 8 * 3600 + 30 * 60 + 15);
    EXPECT_DOUBLE_EQ(item->valueAsDate(), at);
}

TEST(SettingsModel, DatesFromSecondsAfterMidnight) {
    // Without an offset the answer is today's midnight itself.
    const auto midnight = KxDateLib::getDateFromMidnightSecondsOffset(std::nullopt);
    EXPECT_EQ(KxDateLib::getSecondsFromMidnight(midnight), 0.0);
    // 25:01:01 wraps to 01:01:01 of the same day.
    const auto wrapped = KxDateLib::getDateFromMidnightSecondsOffset(25 * 3600 + 61 + 0.9);
    EXPECT_EQ(KxDateLib::getSecondsFromMidnight(wrapped), 3661.0);
    std::time_t a = static_cast<std::time_t>(midnight), b = static_cast<std::time_t>(wrapped),
                now = static_cast<std::time_t>(foundation::Clock::now());
    std::tm ta{}, tb{}, tn{};
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    localtime_r(&now, &tn);
    // The day of the year, in local time, is compared with that of the current clock: the extra
    // hour must not push the date into tomorrow.
    EXPECT_EQ(ta.tm_yday, tn.tm_yday);
    EXPECT_EQ(tb.tm_yday, tn.tm_yday);
    EXPECT_FALSE(KxDateLib::getSecondsFromMidnight(std::nullopt));
}

TEST(SettingsModel, MinutesText) {
    // 75 minutes are one hour and 15. 59.9 is cut to 59; rounding it would give "01:00".
    const std::pair<double, const char*> cases[] = {{75, "01:15"}, {0, "00:00"}, {59.9, "00:59"}, {600, "10:00"}};
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(KxSettingsItemTimeInMinutes::getStringForValue(minutes), text);
    auto item = KxSettingsItemTimeInMinutes::settingWithKey("snooze", 90, "Snooze");
    EXPECT_EQ(item->getValueString(), "01:30");
    // Shares its type with the item that counts seconds, so the cell key is what separates the
    // two.
    EXPECT_EQ(item->settingType(), KxSettingTypeTime);
    EXPECT_EQ(item->getCellReuseKey(), "TimeInMinutesCell");
}

TEST(SettingsModel, ButtonPostsOnlyWhenConfirmed) {
    auto item = KxCommonSettings::createSharingResetLoginSetting();
    EXPECT_EQ(item->questionText(), "Are you sure you want to clear login data?");
    EXPECT_EQ(item->questionTextYes(), "YES");
    EXPECT_EQ(item->questionTextNo(), "NO");
    ChangeLog log;
    auto popup = std::make_shared<KxPopupDialog>();
    // Index 0 is the refusal and does nothing. Index 1 confirms and posts each time it is given,
    // so the two calls make two posts, and nothing is stored under the key.
    item->dialog(*popup, 0);
    EXPECT_TRUE(log.objects.empty());
    item->dialog(*popup, 1);
    item->dialog(*popup, 1);
    EXPECT_EQ(log.objects.size(), 2u);
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("clear_login_data"));
}

TEST(SettingsModel, StringItemKeepsTheObject) {
    auto item = KxSettingsItemString::settingWithKey("nick", "Zibbo", "Nick");
    EXPECT_EQ(item->value(), "Zibbo");
    ChangeLog log;
    // A mixed list shows that the value is kept as the object it is and not turned into text.
    const nlohmann::json list = {1, "two", true};
    item->setValue(list);
    EXPECT_EQ(item->value(), list);
    item->setValue(nullptr);  // removes: the default answers again
    EXPECT_EQ(item->value(), "Zibbo");
    // Removing the value posts just as setting it does.
    EXPECT_EQ(log.objects.size(), 2u);
}

}  // namespace
