#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/security/Base64.h"
#include "platform/security/DeviceIdentifiers.h"
#include "platform/security/Keychain.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

using security::Keychain;
using security::KeychainItem;
using security::KeychainQuery;
using security::KeychainStatus;

namespace {

class KeychainTest : public testing::Test {
protected:
    void SetUp() override { Keychain::setFolder(dir.path() / "keychain"); }

    static KeychainItem item(const std::string& account, const std::string& data) {
        KeychainItem i;
        i.accessGroup = "TEAM.com.example.shared";
        i.service = "svc";
        i.account = account;
        i.generic = account;
        i.data = data;
        return i;
    }
    static KeychainQuery query(const std::string& account) {
        return KeychainQuery{"TEAM.com.example.shared", std::string("svc"), account, std::nullopt};
    }

    zbtest::TempDir dir;
};

TEST_F(KeychainTest, AddFindUpdateRemove) {
    KeychainItem found;
    EXPECT_EQ(Keychain::copyMatching(query("a"), &found), KeychainStatus::ItemNotFound);
    ASSERT_EQ(Keychain::add(item("a", "one")), KeychainStatus::Success);
    EXPECT_EQ(Keychain::add(item("a", "again")), KeychainStatus::DuplicateItem);
    ASSERT_EQ(Keychain::add(item("b", std::string("\0\xff", 2))), KeychainStatus::Success);
    ASSERT_EQ(Keychain::copyMatching(query("a"), &found), KeychainStatus::Success);
    EXPECT_EQ(found.data, "one");
    ASSERT_EQ(Keychain::copyMatching(query("b"), &found), KeychainStatus::Success);
    EXPECT_EQ(found.data, std::string("\0\xff", 2));

    KeychainItem next = item("a", "two");
    next.label = "label";
    ASSERT_EQ(Keychain::update(query("a"), next), KeychainStatus::Success);
    ASSERT_EQ(Keychain::copyMatching(query("a"), &found), KeychainStatus::Success);
    EXPECT_EQ(found.data, "two");
    EXPECT_EQ(found.label, "label");
    EXPECT_EQ(Keychain::update(query("zzz"), next), KeychainStatus::ItemNotFound);

    ASSERT_EQ(Keychain::remove(query("a")), KeychainStatus::Success);
    EXPECT_EQ(Keychain::copyMatching(query("a"), &found), KeychainStatus::ItemNotFound);
    EXPECT_EQ(Keychain::copyMatching(query("b"), &found), KeychainStatus::Success);
    EXPECT_EQ(Keychain::remove(query("a")), KeychainStatus::ItemNotFound);
}

TEST_F(KeychainTest, GroupsAreSeparateAndAGroupIsRequired) {
    ASSERT_EQ(Keychain::add(item("a", "shared")), KeychainStatus::Success);
    KeychainQuery other{"TEAM.com.example.app", std::string("svc"), std::string("a"), std::nullopt};
    EXPECT_EQ(Keychain::copyMatching(other, nullptr), KeychainStatus::ItemNotFound);
    EXPECT_EQ(Keychain::copyMatching(KeychainQuery{}, nullptr), KeychainStatus::Param);
    KeychainItem noGroup = item("a", "x");
    noGroup.accessGroup.clear();
    EXPECT_EQ(Keychain::add(noGroup), KeychainStatus::Param);
}

TEST_F(KeychainTest, FilesAreOwnerOnly) {
    ASSERT_EQ(Keychain::add(item("a", "secret")), KeychainStatus::Success);
    ASSERT_EQ(Keychain::update(query("a"), item("a", "secret2")), KeychainStatus::Success);
    auto file = Keychain::fileForGroup("TEAM.com.example.shared");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Keychain::folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(KeychainTest, GroupNamesCannotLeaveTheFolder) {
    for (const char* group : {"../escape", "..", ".", "a/b", "/abs"}) {
        auto file = Keychain::fileForGroup(group);
        EXPECT_EQ(file.parent_path(), Keychain::folder()) << group;
        EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
        EXPECT_NE(file.filename().string().rfind(".", 0), 0u) << group;  // never hidden or a parent link
    }
}

TEST_F(KeychainTest, UnreadableStoreIsNeverOverwritten) {
    ASSERT_EQ(Keychain::add(item("a", "one")), KeychainStatus::Success);
    auto file = Keychain::fileForGroup("TEAM.com.example.shared");
    zbtest::writeFile(file, "{broken");
    EXPECT_EQ(Keychain::copyMatching(query("a"), nullptr), KeychainStatus::IOError);
    EXPECT_EQ(Keychain::add(item("b", "two")), KeychainStatus::IOError);
    EXPECT_EQ(zbtest::readFile(file), "{broken");
}

TEST_F(KeychainTest, FolderComesFromTheEnvironment) {
    zbtest::ScopedAppContext unset;  // no folder set in code
    ::setenv(Keychain::kFolderVariable, (dir.path() / "env-kc").c_str(), 1);
    EXPECT_EQ(Keychain::folder(), dir.path() / "env-kc");
    ::unsetenv(Keychain::kFolderVariable);
    auto saved = std::getenv("XDG_DATA_HOME") ? std::string(std::getenv("XDG_DATA_HOME")) : std::string();
    ::setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
    EXPECT_EQ(Keychain::folder(), dir.path() / "xdg" / "vandrel-keychain");
    if (saved.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(Base64, Forms) {
    struct Case {
        std::string in, std, url;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(security::base64Encode(c.in), c.std);
        EXPECT_EQ(security::base64UrlEncode(c.in), c.url);
        EXPECT_EQ(security::base64Decode(c.std), c.in);
        EXPECT_EQ(security::base64Decode(c.url), c.in);
    }
    EXPECT_EQ(security::base64Decode("Zm9v!"), std::nullopt);
    EXPECT_EQ(security::base64Decode("Z"), std::nullopt);
}

TEST(DeviceIdentifiers, StablePerVendorAndOverridable) {
    auto a = security::DeviceIdentifiers::identifierForVendor("vendor-a");
    if (a) {
        EXPECT_EQ(a->size(), 36u);
        EXPECT_EQ(security::DeviceIdentifiers::identifierForVendor("vendor-a"), a);
        EXPECT_NE(security::DeviceIdentifiers::identifierForVendor("vendor-b"), a);
    }
    security::DeviceIdentifiers::setIdentifierForVendor(std::nullopt);
    EXPECT_EQ(security::DeviceIdentifiers::identifierForVendor("vendor-a"), std::nullopt);
    security::DeviceIdentifiers::setIdentifierForVendor("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(security::DeviceIdentifiers::identifierForVendor("x"), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(security::DeviceIdentifiers::uuidFromBytes(std::string(16, '\0')), "00000000-0000-4000-8000-000000000000");
}

}  // namespace
