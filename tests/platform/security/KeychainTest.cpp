/*
 * Exercises a keychain that keeps its items in files by access group, and then the per-vendor
 * device identifiers. Each fixture test points the keychain at its own temporary folder, adds
 * items and reads them back through queries, with answers reduced to plain codes for comparison.
 * Other tests go below the calls to the file itself: its permissions, its name, damaged content,
 * and the lock beside it. The folder is static state of the keychain, so it has to be set before
 * the first call that touches an item.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/DeviceIdentifiers.h"
#include "platform/security/Keychain.h"
#include "support/LetsGoWhenTold.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

using security::Keychain;
using security::KeychainItem;
using security::KeychainQuery;

namespace {

class KeychainTest : public testing::Test {
protected:
    // Only the path is set here and the folder is not made. The first add does that, which is why
    // a test can still put a file in its place beforehand.
    void SetUp() override { Keychain::setFolder(dir.path() / "keychain"); }

    // Group and service are fixed, so two items differ in identity only by the account, and adding
    // the same account twice is a duplicate.
    static KeychainItem item(const std::string& account, const std::string& data) {
        KeychainItem i;
        i.accessGroup = "TEAM.com.example.shared";
        i.service = "svc";
        i.account = account;
        i.generic = account;
        i.data = data;
        return i;
    }
    // The error code of a keychain call's answer; 0 for success.
    template <typename T>
    static long codeOf(const foundation::ErrorOr<T>& result) {
        return result.isError() ? result.error().code : 0;
    }
    // Names the same group and service as item() does. Change them together, or lookups would miss
    // the items the tests add.
    static KeychainQuery query(const std::string& account) {
        return KeychainQuery{"TEAM.com.example.shared", std::string("svc"), account, std::nullopt};
    }

    zbtest::TempDir dir;
};

TEST_F(KeychainTest, AddFindUpdateRemove) {
    EXPECT_EQ(codeOf(Keychain::copyMatching(query("a"))), Keychain::kItemNotFound);
    ASSERT_EQ(codeOf(Keychain::add(item("a", "one"))), 0);
    // The data differs from the stored item's, yet the add is refused: data is not part of an
    // item's identity. The lookup below still finds "one", so the refused add changed nothing.
    EXPECT_EQ(codeOf(Keychain::add(item("a", "again"))), Keychain::kDuplicateItem);
    // A zero byte and 0xff, which can't occur in valid UTF-8, show that data is kept as raw bytes
    // and not as text. The length 2 keeps the literal from ending at its zero.
    ASSERT_EQ(codeOf(Keychain::add(item("b", std::string("\0\xff", 2)))), 0);
    auto found = Keychain::copyMatching(query("a"));
    ASSERT_EQ(codeOf(found), 0);
    EXPECT_EQ(found->data, "one");
    found = Keychain::copyMatching(query("b"));
    ASSERT_EQ(codeOf(found), 0);
    EXPECT_EQ(found->data, std::string("\0\xff", 2));

    KeychainItem next = item("a", "two");
    next.label = "label";
    ASSERT_EQ(codeOf(Keychain::update(query("a"), next)), 0);
    found = Keychain::copyMatching(query("a"));
    ASSERT_EQ(codeOf(found), 0);
    EXPECT_EQ(found->data, "two");
    EXPECT_EQ(found->label, "label");
    EXPECT_EQ(codeOf(Keychain::update(query("zzz"), next)), Keychain::kItemNotFound);

    ASSERT_EQ(codeOf(Keychain::remove(query("a"))), 0);
    EXPECT_EQ(codeOf(Keychain::copyMatching(query("a"))), Keychain::kItemNotFound);
    // Both items are in the same group, so removing one must leave the other in place.
    EXPECT_EQ(codeOf(Keychain::copyMatching(query("b"))), 0);
    EXPECT_EQ(codeOf(Keychain::remove(query("a"))), Keychain::kItemNotFound);
}

TEST_F(KeychainTest, GroupsAreSeparateAndAGroupIsRequired) {
    ASSERT_EQ(codeOf(Keychain::add(item("a", "shared"))), 0);
    // Service and account equal the stored item's, so only the group can be what keeps it from
    // being found.
    KeychainQuery other{"TEAM.com.example.app", std::string("svc"), std::string("a"), std::nullopt};
    EXPECT_EQ(codeOf(Keychain::copyMatching(other)), Keychain::kItemNotFound);
    // A query with no group is a parameter error and not a search through every group; an add
    // without one is refused in the same way below.
    EXPECT_EQ(codeOf(Keychain::copyMatching(KeychainQuery{})), Keychain::kParam);
    KeychainItem noGroup = item("a", "x");
    noGroup.accessGroup.clear();
    EXPECT_EQ(codeOf(Keychain::add(noGroup)), Keychain::kParam);
}

TEST_F(KeychainTest, FilesAreOwnerOnly) {
    ASSERT_EQ(codeOf(Keychain::add(item("a", "secret"))), 0);
    // The update makes the file be written a second time, so the permissions are checked after a
    // rewrite and not just after the first creation.
    ASSERT_EQ(codeOf(Keychain::update(query("a"), item("a", "secret2"))), 0);
    auto file = Keychain::fileForGroup("TEAM.com.example.shared");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries, leaving the permissions
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Keychain::folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(KeychainTest, GroupNamesCannotLeaveTheFolder) {
    // The names try a climb to the parent, the two special directory names, a subfolder and an
    // absolute path. The last matters because joining an absolute path with std::filesystem
    // discards the folder on its left.
    for (const char* group : {"../escape", "..", ".", "a/b", "/abs"}) {
        auto file = Keychain::fileForGroup(group);
        EXPECT_EQ(file.parent_path(), Keychain::folder()) << group;
        EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
        EXPECT_NE(file.filename().string().rfind(".", 0), 0u) << group;  // never hidden or a parent link
    }
}

TEST_F(KeychainTest, UnreadableStoreIsNeverOverwritten) {
    ASSERT_EQ(codeOf(Keychain::add(item("a", "one"))), 0);
    auto file = Keychain::fileForGroup("TEAM.com.example.shared");
    // The add beforehand makes the group's file and folder exist, so the damage lands in a real
    // store. Treating the broken content as an empty store would let the next add replace
    // everything in it, so the add has to fail and leave the bytes as they are.
    zbtest::writeFile(file, "{broken");
    EXPECT_EQ(codeOf(Keychain::copyMatching(query("a"))), Keychain::kIOError);
    EXPECT_EQ(codeOf(Keychain::add(item("b", "two"))), Keychain::kIOError);
    EXPECT_EQ(zbtest::readFile(file), "{broken");
}

// A group's lock that another process holds (a stopped instance, another
// of the maker's apps) is waited for, and the call fails at the wait's
// bound rather than hanging; or goes on once the other lets go. Nothing of
// the main loop runs inside the call meanwhile: a tap or timer could take
// away what its caller is in the middle of.
TEST_F(KeychainTest, AGroupLockAnotherProcessKeepsIsWaitedForWithNothingRunInsideTheCall) {
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the other lets go" : "the other keeps it");
        auto& loop = foundation::RunLoop::main();
        loop.useManualClock();
        // Each round has its own folder, so the second add of "a" is not a duplicate of the first
        // round's.
        Keychain::setFolder(dir.path() / (letsGo ? "lets-go" : "keeps"));
        ASSERT_EQ(codeOf(Keychain::add(item("a", "one"))), 0);
        const auto file = Keychain::fileForGroup("TEAM.com.example.shared");
        // The test plays the other process by taking the lock itself, on the group's file name
        // with ".lock" added. It sits in an optional so that reset() can let it go in the middle
        // of the keychain call.
        std::optional<foundation::FileLock> other = foundation::FileLock::onFile(file.string() + ".lock").releaseValue();
        ASSERT_TRUE(other->tryHold(foundation::FileLock::Mode::Alone).value());

        // The other lets go once the call says that it waits.
        std::optional<zbtest::LetsGoWhenTold> instance;
        if (letsGo) instance.emplace([&] { other.reset(); });
        std::vector<std::string> said;
        // The other side is told from inside this callback, so the lock is let go only after the
        // wait has begun. The successful round therefore can't pass on a lock that was free from
        // the start.
        foundation::LockWaitContext::current().setSay([&](const std::string& line) {
            said.push_back(line);
            if (instance) instance->tell();
        });
        bool ran = false;
        loop.post([&] { ran = true; });
        const auto found = Keychain::copyMatching(query("a"));
        // Copied straight after the call and before runUntilIdle, which runs the posted work and
        // would hide whether it had already run inside.
        const bool ranInside = ran;
        instance.reset();
        loop.runUntilIdle();
        EXPECT_FALSE(ranInside) << "the loop's work ran inside the keychain call";
        EXPECT_TRUE(ran);
        if (letsGo) {
            ASSERT_EQ(codeOf(found), 0);
            EXPECT_EQ(found->data, "one");
        } else {
            EXPECT_EQ(codeOf(found), Keychain::kIOError);
        }
        // A wait is announced once, however it ends, and not again while it lasts.
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("to read the keychain"), std::string::npos) << said[0];
    }
}

// A keychain folder that cannot be made is the I/O failure, with the folder
// and the system's reason.
TEST_F(KeychainTest, AFolderThatCannotBeMadeSaysWhy) {
    // A regular file takes the folder's path, so making the folder fails with ENOTDIR even for a
    // user whom permissions would not stop.
    zbtest::writeFile(dir.path() / "keychain", "a file where the folder belongs");
    const auto added = Keychain::add(item("a", "one"));
    ASSERT_TRUE(added.isError());
    EXPECT_EQ(added.error().code, Keychain::kIOError);
    EXPECT_EQ(added.error().message, "cannot create the keychain folder " + (dir.path() / "keychain").string() +
                                         ": " + std::strerror(ENOTDIR));
    EXPECT_EQ(zbtest::readFile(dir.path() / "keychain"), "a file where the folder belongs");
}

TEST_F(KeychainTest, FolderComesFromTheEnvironment) {
    zbtest::ScopedAppContext unset;  // no folder set in code
    ::setenv(Keychain::kFolderVariable, (dir.path() / "env-kc").c_str(), 1);
    EXPECT_EQ(Keychain::folder(), dir.path() / "env-kc");
    ::unsetenv(Keychain::kFolderVariable);
    // The value is copied because setenv may invalidate the pointer getenv returned. An unset and
    // an empty variable both become an empty string here, and both end up unset afterwards.
    auto saved = std::getenv("XDG_DATA_HOME") ? std::string(std::getenv("XDG_DATA_HOME")) : std::string();
    ::setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
    EXPECT_EQ(Keychain::folder(), dir.path() / "xdg" / "vandrel-keychain");
    if (saved.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(DeviceIdentifiers, StablePerVendorAndOverridable) {
    auto a = security::DeviceIdentifiers::identifierForVendor("vendor-a");
    // The identifier is optional, so on a machine that yields none these checks are skipped. When
    // there is one, its 36 characters are 32 hexadecimal digits and 4 hyphens.
    if (a) {
        EXPECT_EQ(a->size(), 36u);
        EXPECT_EQ(security::DeviceIdentifiers::identifierForVendor("vendor-a"), a);
        EXPECT_NE(security::DeviceIdentifiers::identifierForVendor("vendor-b"), a);
    }
    // An override answers for whichever vendor is asked: setting nullopt gives "vendor-a" no
    // identifier, and a set value is returned for "x" as well.
    security::DeviceIdentifiers::setIdentifierForVendor(std::nullopt);
    EXPECT_EQ(security::DeviceIdentifiers::identifierForVendor("vendor-a"), std::nullopt);
    security::DeviceIdentifiers::setIdentifierForVendor("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(security::DeviceIdentifiers::identifierForVendor("x"), "00000000-0000-0000-0000-000000000000");
    // Even for all-zero bytes two digits are forced: the version digit becomes 4 and the variant
    // digit 8, as a version 4 UUID needs.
    EXPECT_EQ(security::DeviceIdentifiers::uuidFromBytes(std::string(16, '\0')), "00000000-0000-4000-8000-000000000000");
}

}  // namespace
