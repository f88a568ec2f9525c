/*
 * Holds the Facebook login manager to its bookkeeping of flow class names, which it keeps as
 * strings in the standard user defaults. The tests save through a manager, then read or replace
 * the string by its key. Loading gives a name back when a class stands behind it and nothing
 * otherwise, and an address that is no Facebook return leaves the stored names alone. The last
 * test checks which system versions support Facebook.
 */
#include <gtest/gtest.h>

#include <utility>

#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::UserDefaults;

TEST(FacebookSsoManagerFlowClass, RecordedClassesLiveInTheUserDefaults) {
    KxFacebookSsoManager manager;
    manager.saveLastFlowClass(std::string("KxMailVideoSharingFlow"));
    manager.saveLastLinkFlowClass(std::string("KxMailTextSharingFlow"));
    EXPECT_EQ(UserDefaults::standard().stringForKey("facebookSsoManager.lastFlowClassString"), "KxMailVideoSharingFlow");
    EXPECT_EQ(manager.loadLastLinkFlowClass(), "KxMailTextSharingFlow");
    manager.clearLastLinkFlowClass();
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("facebookSsoManager.lastLinkFlowClassString"));
    EXPECT_EQ(manager.lastLinkFlowClass(), std::nullopt);

    // Written past the manager, so the load has to check the name against the known classes
    // instead of passing the string on.
    UserDefaults::standard().setString("KxGoneFlow", "facebookSsoManager.lastFlowClassString");
    EXPECT_EQ(manager.loadLastFlowClass(), std::nullopt) << "a name with no class behind it gives none";
}

TEST(FacebookSsoManagerFlowClass, OnlyAFacebookReturnReloadsAndClearingForgetsBoth) {
    KxFacebookSsoManager manager;
    manager.saveLastFlowClass(std::string("KxMailVideoSharingFlow"));
    manager.saveLastLinkFlowClass(std::string("KxMailTextSharingFlow"));
    // Shares the defaults with the first manager but none of its fields, so its last flow class
    // stays empty until a load.
    KxFacebookSsoManager next;  // the next launch
    EXPECT_FALSE(next.determineIfComingFromFacebookAndLoadSessionData("zibbo://open", std::nullopt));
    EXPECT_EQ(next.lastFlowClass(), std::nullopt);
    EXPECT_TRUE(UserDefaults::standard().hasObjectForKey("facebookSsoManager.lastFlowClassString")) << "untouched";
    manager.clearSessionData();
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("facebookSsoManager.lastFlowClassString"));
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("facebookSsoManager.lastLinkFlowClassString"));
}

TEST(FacebookSsoManagerFlowClass, FacebookNeedsSystemSix) {
    for (auto [version, supported] : {std::pair{"5.1.1", false}, {"6.0", true}, {"7.1", true}, {"", false}}) {
        auto profile = foundation::DeviceProfile::preset("iphone-retina");
        profile.systemVersion = version;
        foundation::DeviceProfile::select(profile);
        EXPECT_EQ(KxFacebookSsoManager::isFacebookSupported(), supported) << version;
    }
}

}  // namespace
