/*
 * Checks how the user, vendor and advertising ids are made, stored and found again. The user id is
 * looked up in the keychain shared by the maker's apps, then in the app's own Caches file; if
 * neither has a usable one, a new id is made and written to both. An id is kept for the run, so a
 * test that changes a store must begin a new process before the change can show. The log lines
 * "r=1", "f=1" and "w=1" tell which of the three ways was taken. Later tests cover the scrambling
 * and text helpers and the wrapper around keychain items.
 */
#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <set>

#include "KxMarketing/Utils/KxKeychainItemWrapper.h"
#include "support/NetFixture.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/DeviceIdentifiers.h"
#include "support/ScopedAppContext.h"

namespace {

// True for letters, digits, "-" and "_", so base64 padding or "+" and "/" would fail. An empty
// string passes, which is why callers check the length as well. The cast keeps negative char
// values away from isalnum, where they are undefined.
bool urlSafe(const std::string& s) {
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// Plays several apps and several runs on one device. The keychain folder stays the same throughout
// a test, while the home folder changes with the app and the context with the run.
class KxIdentityTest : public zbtest::KxNetTest {
protected:
    void SetUp() override {
        KxNetTest::SetUp();
        newProcess();
    }
    // A new process on the same device: a fresh app context with the test's
    // keychain folder, device ids and log.
    void newProcess() {
        // The old context goes first, then the new one is given its settings again. Anything a
        // test overrides, such as the vendor id or the log sink, must therefore be set after this
        // call.
        process_.emplace();
        security::Keychain::setFolder(keychainDir.path());
        // Lines from successive runs gather in the same vector. A test that wants those of one run
        // has to clear it.
        foundation::Log::setSink([this](const std::string& line) { log.push_back(line); });
        security::DeviceIdentifiers::setIdentifierForVendor("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        security::DeviceIdentifiers::setAdvertisingIdentifier("11111111-2222-4333-8444-555555555555");
    }
    // Another of the maker's apps: its own home, the same keychain.
    void switchToApp(const std::string& name) {
        // A failed assertion here leaves this helper and marks the test as failed, but the test
        // body goes on.
        ASSERT_TRUE(foundation::AppHome::setHome(homes.path() / name).hasValue());
        newProcess();
    }

    zbtest::TempDir homes;
    std::vector<std::string> log;

private:
    // Declared last so that it is destroyed first: the log sink of its context writes to the
    // vector above, which must still exist then.
    std::optional<zbtest::ScopedAppContext> process_;
};

// The first app finds nothing and writes the id to both stores. The second has an empty Caches
// folder but the same keychain, so it reads the id from there.
TEST_F(KxIdentityTest, TwoAppsOfOneTeamShareOneUserId) {
    switchToApp("first");
    std::string uid = KxUtils::appUUID();
    EXPECT_EQ(uid.size(), 64u);  // the scramble of "v" and the vendor UUID
    EXPECT_TRUE(urlSafe(uid));
    EXPECT_EQ(log, (std::vector<std::string>{"AppInit: w=1"}));
    EXPECT_EQ(KxUtils::getKeychainBaseID(), uid);
    EXPECT_EQ(KxUtils::getCachesFileBaseID(), uid);
    EXPECT_EQ(KxUtils::appUUID(), uid);  // kept for the run

    switchToApp("second");
    log.clear();
    EXPECT_EQ(KxUtils::appUUID(), uid);
    EXPECT_EQ(log, (std::vector<std::string>{"AppInit: r=1"}));
    // A value found in one store is not copied into the other.
    EXPECT_EQ(KxUtils::getCachesFileBaseID(), std::nullopt);

    // The shared store is one owner-only file outside both homes.
    auto file = security::Keychain::fileForGroup(KxUtils::sharedAccessGroup());
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file.string().find(homes.path().string()), std::string::npos);
    // The id is never written to the log.
    for (const auto& line : log) EXPECT_EQ(line.find(uid), std::string::npos);
}

// The "AppInit" lines are for whoever debugs the app: without a sink
// installed to take them, they reach no one, least of all the user's
// standard error, whether the id was read, found in Caches or written.
TEST_F(KxIdentityTest, TheIdsLogLinesStayOffStandardError) {
    // The order matters: the first app meets an empty keychain and writes, the second finds that
    // id and reads.
    for (const char* app : {"writes", "reads"}) {
        SCOPED_TRACE(app);
        switchToApp(app);
        // Must follow switchToApp(), which installs the fixture's sink.
        foundation::Log::setSink(nullptr);
        testing::internal::CaptureStderr();
        KxUtils::appUUID();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    switchToApp("finds its copy");
    // Empties the keychain entries, so that the lookup goes on to the Caches copy written next.
    KxUtils::resetUUID();
    ASSERT_TRUE(KxUtils::setCachesFileBaseID(std::string(64, 'c')));
    // Drops the id kept for the run; otherwise appUUID() could answer without looking at Caches.
    newProcess();
    foundation::Log::setSink(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(KxUtils::appUUID(), std::string(64, 'c'));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The fixture's sink was in place between the runs, so this also shows that the reset and the
    // Caches write logged nothing.
    EXPECT_TRUE(log.empty());
}

// An item holding empty text must be treated like no item, or the app would run with an empty id.
TEST_F(KxIdentityTest, EmptiedKeychainItemWithoutCachesCopyMakesANewId) {
    switchToApp("app");
    std::string first = KxUtils::appUUID();
    KxUtils::resetUUID();  // the empty text in "base3" and "mbase3"
    // Empty text, not a missing value: the item is still there after the reset.
    EXPECT_EQ(KxUtils::getKeychainBaseID(), "");
    // Without this the Caches copy would be found and the first id would come back.
    std::filesystem::remove(foundation::AppHome::caches() / "kxi" / "kxb");
    newProcess();
    std::string second = KxUtils::appUUID();
    EXPECT_EQ(second.size(), 64u);
    // The vendor id has not changed, but scrambling gives a new result each time, so the old user
    // id cannot be made again from it.
    EXPECT_NE(second, first);
    EXPECT_EQ(KxUtils::getKeychainBaseID(), second);
    EXPECT_EQ(KxUtils::getCachesFileBaseID(), second);
}

// A copy of 64 characters is accepted and one of 19 is refused, so a cut-off file does not become
// the user id.
TEST_F(KxIdentityTest, CachesCopyServesWhenTheKeychainHasNothing) {
    switchToApp("app");
    std::string copy(64, 'c');
    ASSERT_TRUE(KxUtils::setCachesFileBaseID(copy));
    EXPECT_EQ(KxUtils::appUUID(), copy);
    EXPECT_EQ(log, (std::vector<std::string>{"AppInit: f=1"}));
    // The keychain stays empty.
    auto stored = security::Keychain::copyMatching(
        {KxUtils::sharedAccessGroup(), std::string("com.vandrel.kc"), std::string("base3"), std::nullopt});
    ASSERT_TRUE(stored.isError());
    EXPECT_EQ(stored.error().code, security::Keychain::kItemNotFound);
    // Too short to count: a new id.
    newProcess();
    ASSERT_TRUE(KxUtils::setCachesFileBaseID(std::string(19, 'x')));
    EXPECT_NE(KxUtils::appUUID(), std::string(19, 'x'));
}

// The caches copy is replaced whole: a reader of the old file (here a
// second name of it) keeps the old id, never a half-written new one.
TEST_F(KxIdentityTest, TheCachesCopyIsReplacedWholeNotRewrittenInPlace) {
    switchToApp("app");
    const std::string old(64, 'a'), fresh(64, 'b');
    ASSERT_TRUE(KxUtils::setCachesFileBaseID(old));
    const auto path = foundation::AppHome::caches() / "kxi" / "kxb";
    const auto held = path.parent_path() / "held";
    // Both names now lead to the same file content. Writing in place would change what "held"
    // shows; putting a new file under the old name leaves it alone. The second name is in the same
    // folder because hard links cannot cross file systems.
    std::filesystem::create_hard_link(path, held);
    ASSERT_TRUE(KxUtils::setCachesFileBaseID(fresh));
    EXPECT_EQ(zbtest::readFile(held), old) << "the old file was written over in place";
    EXPECT_EQ(KxUtils::getCachesFileBaseID(), fresh);
}

// A caches copy that cannot be written is logged with the reason.
TEST_F(KxIdentityTest, ACachesCopyThatCannotBeWrittenIsLoggedWithTheReason) {
    switchToApp("app");
    const auto folder = foundation::AppHome::caches() / "kxi";
    // A plain file with the folder's name makes it impossible to create the copy inside it.
    zbtest::writeFile(folder, "a file where the folder belongs");
    log.clear();
    EXPECT_FALSE(KxUtils::setCachesFileBaseID(std::string(64, 'c')));
    // Stops the test here if the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(folder.string() + " is not a folder"), std::string::npos) << log[0];
}

// Covers two vendor values that both count as none. The user id is then built from a random id
// marked "r" instead of "v", and the maker's vendor id is missing altogether, not random.
TEST_F(KxIdentityTest, WithoutVendorIdTheUserIdIsRandom) {
    for (std::optional<std::string> vendor :
         {std::optional<std::string>(), std::optional<std::string>("00000000-0000-0000-0000-000000000000")}) {
        switchToApp("app");
        (void)security::Keychain::remove({KxUtils::sharedAccessGroup(), std::nullopt, std::nullopt, std::nullopt});
        // Both rounds share one home and one keychain. The keychain group and the Caches copy are
        // cleared, or the second round would find the id of the first and make nothing.
        std::filesystem::remove(foundation::AppHome::caches() / "kxi" / "kxb");
        // Set after switchToApp(), which puts the usual vendor id back.
        security::DeviceIdentifiers::setIdentifierForVendor(vendor);
        EXPECT_EQ(KxUtils::getVendorIdFromSystem(), std::nullopt);
        EXPECT_EQ(KxUtils::createNewUIDFromVendorOrRandom().substr(0, 1), "r");
        EXPECT_EQ(KxUtils::getKxVendorId(), std::nullopt);
        EXPECT_EQ(KxUtils::appUUID().size(), 64u);
    }
}

// The stored value has to be read back, because making it again from the same vendor id would give
// a different text.
TEST_F(KxIdentityTest, VendorIdIsMadeOnceAndKept) {
    switchToApp("app");
    auto vid = KxUtils::getKxVendorId();
    ASSERT_TRUE(vid);
    EXPECT_EQ(vid->size(), 63u);
    EXPECT_EQ(KxUtils::getKeychainVendorBaseID(), vid);
    newProcess();
    EXPECT_EQ(KxUtils::getKxVendorId(), vid);  // read back, not made again
    // This is the text before scrambling: the letter "v" followed by the vendor UUID unchanged.
    EXPECT_EQ(KxUtils::createNewUIDFromVendorOrRandom(), "v0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
}

// Unlike the user and vendor ids this one is not kept: two calls in one run differ although the
// system identifier is the same. Turning tracking off still gives an id, one character longer;
// without a system identifier there is none.
TEST_F(KxIdentityTest, AdvertisingIdIsFreshEveryTime) {
    auto a = KxUtils::getKxAdvertisingId();
    auto b = KxUtils::getKxAdvertisingId();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->size(), 63u);
    EXPECT_EQ(b->size(), 63u);
    security::DeviceIdentifiers::setAdvertisingTrackingEnabled(false);
    EXPECT_EQ(KxUtils::getKxAdvertisingId()->size(), 64u);  // "-" in front
    security::DeviceIdentifiers::setAdvertisingIdentifier(std::nullopt);
    EXPECT_EQ(KxUtils::getKxAdvertisingId(), std::nullopt);
}

TEST_F(KxIdentityTest, ScramblerAndSmallHelpers) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        // The input has 37 characters, the letter and a 36-character UUID, the same shape as the
        // text used for a user id.
        auto s = KxUtils::createUIDFromOldUID("r" + KxUtils::createNewUID());
        EXPECT_EQ(s.size(), 64u);
        EXPECT_TRUE(urlSafe(s));
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 20u);
    // The same input twice gives two results, so scrambled ids cannot be compared by scrambling
    // again; whoever needs a stable id must store it.
    EXPECT_NE(KxUtils::createUIDFromOldUID("vSAME-INPUT-0000000000000000000000000"),
              KxUtils::createUIDFromOldUID("vSAME-INPUT-0000000000000000000000000"));
    auto uid = KxUtils::createNewUID();
    EXPECT_EQ(uid.size(), 36u);
    for (char c : uid) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)));
    // The bits 11111011 11111111 split into 62, 63 and 60. Plain base64 writes that as "+/8=", the
    // web-safe form swaps the two signs and drops the padding.
    EXPECT_EQ(KxUtils::webSafeBase64StringFromData(std::string("\xfb\xff", 2)), "-_8");
    EXPECT_EQ(KxUtils::getOldUIDFromGrid(), std::nullopt);
    EXPECT_EQ(KxUtils::findUIDParamValue("uid", "a=1&uid=XYZ&b=2"), "XYZ");
    // The name must match as a whole: a plain search for "uid=" would stop inside "myuid" and
    // return 1.
    EXPECT_EQ(KxUtils::findUIDParamValue("uid", "?myuid=1&uid=2"), "2");
    EXPECT_EQ(KxUtils::findUIDParamValue("uid", "a=1"), std::nullopt);
    EXPECT_EQ(KxUtils::getBundleIDWithPrefix(), std::string(KxUtils::kTeamPrefix) + "." +
                                                     foundation::Bundle::main().identifier());
    auto shortId = KxUtils::appUUIDShort();
    EXPECT_EQ(shortId.size(), 40u);
    std::string iid = KxUtils::appIID();
    EXPECT_EQ(iid.size(), 36u);
    EXPECT_EQ(KxUtils::appIID(), iid);
    // This id is kept in the app's user defaults and not in the keychain, so it belongs to one
    // app.
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("aiid"), iid);
}

// Follows one item name through two groups: a write in the app's own group leaves the shared
// group's item alone. Damaging the shared file comes last, as the group cannot be read or written
// afterwards.
TEST_F(KxIdentityTest, KeychainWrapper) {
    const std::string group = KxUtils::sharedAccessGroup();
    EXPECT_EQ(KxKeychainItemWrapper::getKeychainStringForId("item", group), "");  // new item data: empty value
    // A missing value is refused and does not clear the item.
    EXPECT_FALSE(KxKeychainItemWrapper::setKeychainString(std::nullopt, "item", group));
    EXPECT_TRUE(KxKeychainItemWrapper::setKeychainString(std::string("one"), "item", group));
    KxKeychainItemWrapper w("item", group);
    EXPECT_EQ(w.getStringData(), "one");
    EXPECT_EQ(w.objectForKey(KxKeychainItemWrapper::kAttrAccount), "item");
    EXPECT_EQ(w.objectForKey(KxKeychainItemWrapper::kAttrService), "com.vandrel.kc");
    // The setter writes through to the keychain at once, as the separate read below shows.
    EXPECT_TRUE(w.setStringData(std::string("two")));
    EXPECT_EQ(KxKeychainItemWrapper::getKeychainStringForId("item", group), "two");
    // Without a group the item lives in the app's own group.
    EXPECT_TRUE(KxKeychainItemWrapper::setKeychainString(std::string("mine"), "item", std::nullopt));
    EXPECT_EQ(KxKeychainItemWrapper::getKeychainStringForId("item", KxUtils::getBundleIDWithPrefix()), "mine");
    EXPECT_EQ(KxKeychainItemWrapper::getKeychainStringForId("item", group), "two");
    // Goes past the wrapper to see the protection level stored with the item, which the wrapper's
    // text functions do not return.
    auto stored =
        security::Keychain::copyMatching({group, std::string("com.vandrel.kc"), std::string("item"), std::nullopt});
    ASSERT_TRUE(stored.hasValue()) << stored.error().message;
    EXPECT_EQ(stored->accessible, KxKeychainItemWrapper::kAccessibleWhenUnlockedThisDeviceOnly);
    // A keychain that cannot be read counts as no item; the write fails.
    zbtest::writeFile(security::Keychain::fileForGroup(group), "{broken");
    EXPECT_EQ(KxKeychainItemWrapper::getKeychainStringForId("item", group), "");
    EXPECT_FALSE(KxKeychainItemWrapper::setKeychainString(std::string("three"), "item", group));
}

// A damaged value must not lock the app out of its id: the wrapper reads it as empty, appUUID()
// makes a new id, and the write replaces the data while account and generic stay "base3".
TEST_F(KxIdentityTest, AnItemWhoseValueIsNotTextIsReadAsEmptyAndRewrittenWhole) {
    const std::string group = KxUtils::sharedAccessGroup();
    security::KeychainItem damaged;
    damaged.accessGroup = group;
    damaged.service = "com.vandrel.kc";
    damaged.account = damaged.generic = "base3";
    // The length is given because of the zero byte in the middle; without it the string would end
    // after two bytes. The byte 0xff cannot occur in UTF-8, so this is not valid text.
    damaged.data = std::string("\xff\xfe\x00\x81", 4);
    // Added to the keychain directly, since the wrapper's setters are meant for text.
    ASSERT_TRUE(security::Keychain::add(damaged).hasValue());

    KxKeychainItemWrapper w("base3", group);
    EXPECT_EQ(w.getStringData(), "");
    EXPECT_EQ(w.objectForKey(KxKeychainItemWrapper::kAttrAccount), "base3");
    const std::string uid = KxUtils::appUUID();
    EXPECT_EQ(KxUtils::getKeychainBaseID(), uid);
    auto stored =
        security::Keychain::copyMatching({group, std::string("com.vandrel.kc"), std::string("base3"), std::nullopt});
    ASSERT_TRUE(stored.hasValue()) << stored.error().message;
    EXPECT_EQ(stored->generic, "base3");
    EXPECT_EQ(stored->data, uid);
}

}  // namespace
