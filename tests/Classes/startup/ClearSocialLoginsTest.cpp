// "Clear login data" also ends the Facebook session (its cached token and
// both recorded flow classes) and the Renren session (its keychain item and
// Renren's cookies).
#include <gtest/gtest.h>

#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/sharing/facebook/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/sharing/renren/KxRenrenSessionData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/web/CookieStore.h"
#include "support/TestSupport.h"

namespace {

TEST(ClearSocialLogins, ClearingLoginDataLogsOutOfFacebookAndRenren) {
    zbtest::TempDir keychain;
    security::Keychain::setFolder(keychain.path());
    auto& config = foundation::Config::shared();
    config.setValue("/facebook/appId", "4242");
    config.setValue("/renren/cookieDomain", "renren.com");

    auto sso = std::make_shared<KxFacebookSsoManager>();
    // The saved state has to equal the URL's "state=s-1", since the login answer is matched to the
    // request that began it.
    KxFacebookSsoManager::saveLoginState(std::string("s-1"));
    ASSERT_TRUE(sso->determineIfComingFromFacebookAndLoadSessionData(
        "fb4242://authorize#access_token=t&expires_in=3600&granted_scopes=publish_actions&state=s-1", std::nullopt));
    ASSERT_TRUE(sso->sessionManager()->isSessionValid());
    sso->saveLastFlowClass(std::string("KxFacebookVideoSharingFlow"));
    sso->saveLastLinkFlowClass(std::string("KxMailTextSharingFlow"));

    auto& renren = KxRenrenSessionData::instance();
    renren.setAccessToken(std::string("rr"));
    renren.setExpiryDate(foundation::Clock::now() + 3600);
    // Written out now so that the load() after the reset would bring the token back if the
    // keychain item had survived.
    renren.saveNow();
    web::CookieStore::shared().setCookie({"t", "1", ".renren.com", "/", false});
    // This domain ends in the same letters as "renren.com" but is another site: a plain suffix
    // comparison would wrongly delete its cookie.
    web::CookieStore::shared().setCookie({"t", "2", "notrenren.com", "/", false});

    auto delegate = std::make_shared<PurrvoAppDelegate>();
    // The delegate gets this very manager, so its session in memory can be checked as well as the
    // cached token.
    delegate->setFacebookSsoManager(sso);
    foundation::UserDefaults::standard().setBool(true, PurrvoAppDelegate::kClearLoginDataDefaultsKey);
    delegate->resetAllSettings();

    EXPECT_FALSE(sso->sessionManager()->isSessionValid());
    // A new manager starts without the old one's memory and could only find a session in the
    // cache.
    EXPECT_FALSE(std::make_shared<KxFacebookSsoManager>()->sessionManager()->isSessionValid())
        << "the cached token is gone too";
    EXPECT_FALSE(foundation::UserDefaults::standard().hasObjectForKey(KxFacebookSsoManager::kLastFlowClassKey));
    EXPECT_FALSE(foundation::UserDefaults::standard().hasObjectForKey(KxFacebookSsoManager::kLastLinkFlowClassKey));
    // The token in memory goes first; load() then rereads the storage, which tells a deleted item
    // from a merely reset field.
    EXPECT_FALSE(renren.accessToken());
    renren.load();
    EXPECT_FALSE(renren.accessToken()) << "the keychain item is gone";
    // Stops the test unless exactly one cookie is left, which also keeps the index below in range.
    ASSERT_EQ(web::CookieStore::shared().cookies().size(), 1u);
    EXPECT_EQ(web::CookieStore::shared().cookies()[0].domain, "notrenren.com");
}

}  // namespace
