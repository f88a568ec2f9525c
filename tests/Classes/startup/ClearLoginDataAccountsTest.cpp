// "Clear login data" also forgets the video host's terms and the app's
// access to the device's social accounts.
#include <gtest/gtest.h>

#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/sharing/twitter/KxVazodAgreementHelper.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ui/AccountStore.h"

namespace {

// The state is set up and asserted first, then one reset runs, so the checks after it can't pass
// merely because nothing was stored.
TEST(ClearLoginDataAccountsTest, TheTermsAndTheAccountsAccessAreForgotten) {
    auto& defaults = foundation::UserDefaults::standard();
    foundation::Config::shared().setValue("/accounts/twitter/accounts",
                                          nlohmann::json::array({{{"identifier", "twitter-1"}}}));
    // Twitter's answer is keyed by the service alone, Facebook's by service and permission
    // ("facebook:email"); both must be gone after the reset.
    defaults.setObject({{"twitter", true}, {"facebook:email", true}}, services::AccountStore::kAnswersDefaultsKey);
    KxVazodAgreementHelper().agree();
    ASSERT_TRUE(services::AccountStore::hasAccess(services::AccountService::Twitter));
    ASSERT_EQ(services::AccountStore::accountsWithType(services::AccountService::Twitter)->size(), 1u);

    auto delegate = std::make_shared<PurrvoAppDelegate>();
    // The reset is requested through this stored flag, which must be set before the call and is
    // expected to read false afterwards, so one request clears only once.
    defaults.setBool(true, PurrvoAppDelegate::kClearLoginDataDefaultsKey);
    delegate->resetAllSettings();

    // A new helper is asked, not the one that agreed, so the answer comes from what is stored.
    EXPECT_FALSE(KxVazodAgreementHelper().hasAgreed());
    EXPECT_FALSE(services::AccountStore::hasAccess(services::AccountService::Twitter));
    EXPECT_FALSE(services::AccountStore::hasAccess(services::AccountService::Facebook));
    EXPECT_TRUE(services::AccountStore::accountsWithType(services::AccountService::Twitter)->empty());
    EXPECT_FALSE(defaults.boolForKey(PurrvoAppDelegate::kClearLoginDataDefaultsKey));
}

}  // namespace
