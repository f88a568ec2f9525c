/*
 * Checks the defaults store against its property list file: what is set through one store must be
 * found by another that reads the same path. A restart is played by a second UserDefaults object
 * or by a new ScopedAppContext, which gives standard() a fresh store. The other tests cover
 * conversion between types, refused values, and files that cannot be read or written. Setters take
 * the value first and the key second.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

using foundation::UserDefaults;
using nlohmann::json;

TEST(UserDefaults, ValuesSurviveARestart) {
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.filePath(), foundation::AppHome::preferences() / "com.vandrel.zibbo.plist");
    // Nothing here calls synchronize(), so the setters themselves must have brought the values to
    // disk by the time the second store reads the file.
    defaults.setBool(true, "child_mode");
    defaults.setInteger(-12, "kxer_sct");
    defaults.setDouble(1700000123.25, "fsats");
    defaults.setString("tr", "lang");
    defaults.setData({1, 2, 0, 255}, "blob");
    defaults.setObject(json::array({"a", 1, true}), "list");
    defaults.setObject(json{{"k", {{"n", 2.5}}}}, "dict");
    defaults.setString("gone", "removed");
    defaults.removeObjectForKey("removed");

    // A new process: a new store reading the same file.
    UserDefaults restarted(UserDefaults::standardPath());
    EXPECT_TRUE(restarted.boolForKey("child_mode"));
    EXPECT_EQ(restarted.integerForKey("kxer_sct"), -12);
    EXPECT_DOUBLE_EQ(restarted.doubleForKey("fsats"), 1700000123.25);
    EXPECT_EQ(restarted.stringForKey("lang"), "tr");
    EXPECT_EQ(restarted.dataForKey("blob"), (UserDefaults::Bytes{1, 2, 0, 255}));
    EXPECT_EQ(restarted.arrayForKey("list"), json::array({"a", 1, true}));
    EXPECT_EQ(restarted.dictionaryForKey("dict"), (json{{"k", {{"n", 2.5}}}}));
    EXPECT_FALSE(restarted.hasObjectForKey("removed"));
    EXPECT_EQ(restarted.dictionaryRepresentation(), defaults.dictionaryRepresentation());

    // The standard store of a new app context reads the file too.
    zbtest::ScopedAppContext nextLaunch;
    EXPECT_EQ(UserDefaults::standard().integerForKey("kxer_sct"), -12);
}

TEST(UserDefaults, FollowsAChangedHome) {
    UserDefaults::standard().setBool(true, "x");
    zbtest::TempDir other;
    // standard() must follow the home in force at the time of the call, so the value set under the
    // old home is not found.
    foundation::AppHome::setHome(other.path());
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("x"));
    EXPECT_EQ(UserDefaults::standard().filePath().parent_path(), other.path() / "Library" / "Preferences");
}

TEST(UserDefaults, TypedGettersConvertLikeThePlatform) {
    auto& d = UserDefaults::standard();
    d.setString("YES", "s_yes");
    d.setString("  +007abc", "s_num");
    d.setString("0", "s_zero");
    d.setString("no", "s_no");
    d.setString("2.75", "s_real");
    d.setDouble(3.99, "real");
    d.setDouble(1e300, "huge");
    d.setInteger(5, "int");
    d.setBool(true, "flag");
    d.setObject(json::array({1}), "list");

    struct Case {
        const char* key;
        bool b;
        std::int64_t i;
        double d;
        std::optional<std::string> s;
    };
    // Numbers are read from the start of a string: "  +007abc" skips the spaces, takes the sign
    // and digits and stops at "a", giving 7. Reals are cut toward zero, so 3.99 gives 3, and 1e300
    // is held at INT64_MAX. "YES" is true as a bool yet 0 as a number. A list reads like a missing
    // key through these four getters.
    const Case cases[] = {
        {"s_yes", true, 0, 0.0, "YES"},
        {"s_num", true, 7, 7.0, "  +007abc"},
        {"s_zero", false, 0, 0.0, "0"},
        {"s_no", false, 0, 0.0, "no"},
        {"s_real", true, 2, 2.75, "2.75"},
        {"real", true, 3, 3.99, "3.99"},
        {"huge", true, INT64_MAX, 1e300, "1e+300"},
        {"int", true, 5, 5.0, "5"},
        {"flag", true, 1, 1.0, "1"},
        {"list", false, 0, 0.0, std::nullopt},
        {"missing", false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.boolForKey(c.key), c.b) << c.key;
        EXPECT_EQ(d.integerForKey(c.key), c.i) << c.key;
        EXPECT_DOUBLE_EQ(d.doubleForKey(c.key), c.d) << c.key;
        EXPECT_EQ(d.stringForKey(c.key), c.s) << c.key;
    }
    // The container and data getters do not convert: an integer is not wrapped in an array, and a
    // string is not turned into bytes.
    EXPECT_FALSE(d.arrayForKey("int"));
    EXPECT_FALSE(d.dictionaryForKey("list"));
    EXPECT_FALSE(d.dataForKey("s_yes"));
    EXPECT_TRUE(d.objectForKey("missing").is_null());
}

TEST(UserDefaults, RefusedValuesLeaveTheStoreAlone) {
    auto& d = UserDefaults::standard();
    d.setString("kept", "k");
    // A refused value returns false and must not remove or overwrite what the key held.
    EXPECT_FALSE(d.setObject(json::array({1, nullptr}), "k"));
    EXPECT_FALSE(d.setObject(std::string("\xFF"), "k"));
    EXPECT_EQ(d.stringForKey("k"), "kept");
    // Null by itself is a request to remove the key and counts as success, unlike the null inside
    // the array above.
    EXPECT_TRUE(d.setObject(nullptr, "k"));  // null removes
    EXPECT_FALSE(d.hasObjectForKey("k"));
}

TEST(UserDefaults, BrokenFileStartsEmptyAndIsReplacedOnTheNextChange) {
    auto path = UserDefaults::standardPath();
    // The text breaks off inside the dict. It is written before the new context begins, so that
    // the fresh store meets it on its first read.
    zbtest::writeFile(path, "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    zbtest::ScopedAppContext nextLaunch;
    auto& d = UserDefaults::standard();
    // The readable part is not salvaged: the store starts with no values and keeps the reason in
    // lastError().
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    EXPECT_TRUE(d.lastError());
    d.setInteger(3, "a");
    // A good write clears the error left by the failed read.
    EXPECT_FALSE(d.lastError());
    EXPECT_EQ(*foundation::PropertyList::readFile(path), (json{{"a", 3}}));
}

TEST(UserDefaults, FailedWriteKeepsValuesInMemoryAndReportsIt) {
    zbtest::TempDir dir;
    auto file = dir.path() / "blocked" / "prefs.plist";
    // A plain file stands where the parent folder should be, so the folder cannot be made and the
    // write has to fail.
    zbtest::writeFile(dir.path() / "blocked", "a file where the folder should be");
    UserDefaults d(file);
    d.setInteger(1, "n");
    // The value can still be read in this process although it never reached the disk, so a caller
    // learns of the loss from lastError() or synchronize().
    EXPECT_EQ(d.integerForKey("n"), 1);
    EXPECT_TRUE(d.lastError());
    EXPECT_FALSE(d.synchronize());
}
