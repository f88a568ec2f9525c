// The device accounts: the access prompt and its remembered answers, the
// keychain credentials, OAuth 1.0a signing, and the compose sheet's post
// against the loopback status endpoints.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/services/OAuth1Signature.h"
#include "platform/services/ui/AccountStore.h"
#include "platform/services/ui/ComposeViewController.h"
#include "platform/services/ui/SignedRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "support/FakeSocialAccountServices.h"

using services::AccountService;
using services::AccountStore;
using services::ComposeResult;
using services::ComposeViewController;
using services::OAuth1Signature;

namespace {

// Runs the account store, the request signer and the compose sheet against a fake account service,
// turning the run loop by hand. The fixture starts and configures the fake and shows a key window
// before each of its tests. A prompt test asks for access, presses an alert button by its title,
// drains the loop and then reads the record that its callback filled in. The sheet tests post and
// compare the reported result with what the fake has seen. The two signature tests use no fixture
// and compare with fixed strings.
struct Answer {
    int count = 0;
    bool granted = false;
    foundation::OptError error;
};

class AccountStoreTest : public testing::Test {
protected:
    void SetUp() override {
        fake.start();
        fake.configure();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
    }
    // Drains the loop before returning, so an answer that needs no prompt is already in the
    // record. If a prompt has opened, the caller has to press a button and drain the loop again.
    // The record is shared with the callback because the answer may come after this method has
    // returned.
    std::shared_ptr<Answer> ask(AccountService service, const nlohmann::json& options = nullptr) {
        auto answer = std::make_shared<Answer>();
        AccountStore::requestAccess(service, options, [answer](bool granted, const foundation::OptError& error) {
            ++answer->count;
            answer->granted = granted;
            answer->error = error;
        });
        foundation::RunLoop::main().runUntilIdle();
        return answer;
    }
    // For answers that come over the network: turns the loop until the condition holds, within a
    // limit of 20. Callers assert the result, so a wait that runs out ends the test before it
    // reads an unfinished request.
    static bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 20.0); }

    zbtest::FakeSocialAccountServices fake;
    std::shared_ptr<ui::Window> window;
};

TEST(OAuth1SignatureTest, TheWellKnownStatusUpdateExampleSignsAsPublished) {
    const OAuth1Signature::Params params = {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
                                            {"include_entities", "true"}};
    // The last two arguments are the nonce and the timestamp. Passing them in as fixed values
    // makes the signature the same on every run, so it can be compared as text.
    const auto header = OAuth1Signature::authorizationHeader(
        "POST", "https://api.twitter.com/1.1/statuses/update.json", params,
        {"xvz1evFS4wEEPTGEFPHBog", "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
         "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb", "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"},
        "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg", "1318622958");
    // The signature is Base64 text that is percent-encoded once more for the header: its plus sign
    // reads %2B and its closing equals sign reads %3D.
    EXPECT_NE(header.find("oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\""), std::string::npos) << header;
    EXPECT_EQ(header.find("status="), std::string::npos) << "form values are signed, not sent in the header";
}

TEST(OAuth1SignatureTest, QueryParametersAreSignedAndTheDefaultPortIsLeftOut) {
    // The method is put in upper case, scheme and host in lower case, and port 443 goes because it
    // is the default for https. The query's b and a are merged with the form's c and sorted by
    // name, giving a, b, c.
    const auto a = OAuth1Signature::baseString("get", "HTTPS://Example.COM:443/p?b=2&a=1", {{"c", "x y"}});
    // The space is encoded twice: "x y" becomes x%20y as a parameter value, then the whole
    // parameter string is encoded again and the percent sign turns into %25, giving x%2520y.
    EXPECT_EQ(a, "GET&https%3A%2F%2Fexample.com%2Fp&a%3D1%26b%3D2%26c%3Dx%2520y");
}

TEST_F(AccountStoreTest, DontAllowIsCodeSevenAndIsRememberedWithoutAnotherPrompt) {
    auto first = ask(AccountService::Twitter);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), AccountStore::promptTitle(AccountService::Twitter));
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Don't Allow");
    ASSERT_TRUE(ui::AlertView::pressButtonTitled("Don't Allow"));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(first->count, 1);
    EXPECT_FALSE(first->granted);
    ASSERT_TRUE(first->error);
    EXPECT_EQ(first->error->code, AccountStore::kPermissionDenied);
    // After a refusal the list exists but is empty. A list that is missing altogether means
    // something else: the service is not configured.
    EXPECT_TRUE(AccountStore::accountsWithType(AccountService::Twitter)->empty());

    // The second request is answered from the remembered refusal, with the same code, while no
    // alert opens.
    auto second = ask(AccountService::Twitter);
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());
    EXPECT_EQ(second->count, 1);
    EXPECT_EQ(second->error->code, AccountStore::kPermissionDenied);

    // Dropping the remembered answers brings the prompt back. This last request is left open,
    // since just the alert's presence matters here.
    AccountStore::forgetAccessAnswers();
    ask(AccountService::Twitter);
    EXPECT_EQ(ui::AlertView::openAlerts().size(), 1u) << "a forgotten answer is asked again";
}

TEST_F(AccountStoreTest, OkGrantsEachPermissionSetOnceAndShowsTheAccounts) {
    // Two separate permission sets for one service; the store has to remember a grant for each set
    // and not for the service as a whole.
    const nlohmann::json read = {{AccountStore::kFacebookPermissionsKey, {"email"}}};
    const nlohmann::json publish = {{AccountStore::kFacebookPermissionsKey, {"publish_actions"}}};
    auto first = ask(AccountService::Facebook, read);
    ASSERT_TRUE(ui::AlertView::pressButtonTitled("OK"));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->granted);
    EXPECT_FALSE(first->error);
    ASSERT_EQ(AccountStore::accountsWithType(AccountService::Facebook)->size(), 1u);
    // The account becomes visible through the grant, and its credential carries the very token the
    // fake was configured with.
    EXPECT_EQ(AccountStore::credentialOf(AccountStore::accountsWithType(AccountService::Facebook)->front())->oauthToken,
              fake.facebookToken);

    // The grant for "email" does not cover "publish_actions", so a second prompt has to open, and
    // its message has to mention posting.
    ask(AccountService::Facebook, publish);
    ASSERT_EQ(ui::AlertView::openAlerts().size(), 1u) << "publishing is a permission of its own";
    EXPECT_NE(ui::AlertView::topAlert()->message().find("post"), std::string::npos);
    ui::AlertView::pressButtonTitled("OK");
    foundation::RunLoop::main().runUntilIdle();
    // Asking for the first set again after the second was granted shows that the later grant has
    // not replaced the earlier one.
    auto again = ask(AccountService::Facebook, read);
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());
    EXPECT_TRUE(again->granted);
}

TEST_F(AccountStoreTest, AServiceWithoutAccountsIsRefusedWithoutAPromptAndAnUnconfiguredOneHasNoList) {
    // Set up this way the service is configured but has no account. There is nothing to grant, so
    // the request fails at once with its own code instead of opening a prompt.
    fake.configure({"sinaweibo"});
    auto answer = ask(AccountService::SinaWeibo);
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());
    EXPECT_EQ(answer->error->code, AccountStore::kAccountNotFound);
    EXPECT_TRUE(AccountStore::accountsWithType(AccountService::SinaWeibo)->empty());
    // Removing the setting gives no list at all, where a configured service without accounts gives
    // an empty one. Callers must check the optional before they look into it. The compose sheet is
    // unavailable for such a service too.
    foundation::Config::shared().setValue("/accounts/sinaweibo", nullptr);
    EXPECT_FALSE(AccountStore::accountsWithType(AccountService::SinaWeibo).has_value());
    EXPECT_FALSE(ComposeViewController::isAvailableForServiceType(AccountService::SinaWeibo));
}

TEST_F(AccountStoreTest, APreparedCredentialCheckIsAcceptedByTheServiceAndAForgedOneIsNot) {
    services::SignedRequest request(AccountService::Twitter, "GET", fake.verifyURL());
    EXPECT_FALSE(request.preparedAuthorizationHeader()) << "no account, no signature";
    // No access is asked for in this test: the account comes from configuredAccounts, while the
    // prompt tests read accountsWithType.
    request.setAccount(AccountStore::configuredAccounts(AccountService::Twitter)->front());
    for (bool forged : {false, true}) {
        // Each round prepares a new header, so the forged one starts out as a valid header and
        // differs from it just by the change below.
        auto header = *request.preparedAuthorizationHeader();
        // 13 is the length of oauth_nonce=" with its quote, so this replaces the first character
        // of the nonce. The signature was computed over the old nonce; the header stays well
        // formed but no longer matches, and the service answers 401.
        if (forged) header.replace(header.find("oauth_nonce=\"") + 13, 1, "Z");
        auto check = net::UploadRequest::create(fake.verifyURL());
        check->setRequestMethod("GET");
        check->addRequestHeader("Authorization", header);
        check->startAsynchronous();
        ASSERT_TRUE(waitFor([&] { return check->isFinished(); }));
        EXPECT_EQ(check->responseStatusCode(), forged ? 401 : 200) << header;
    }
}

// One post: the path it must arrive at, the HTTP status the fake answers with, and the result the
// sheet must then report.
struct SheetCase {
    AccountService service;
    const char* path;
    int status;
    ComposeResult result;
};

TEST_F(AccountStoreTest, ASheetPostsItsStatusAndLinkAndIsDoneOnlyOnASuccessfulAnswer) {
    const SheetCase cases[] = {
        {AccountService::Twitter, "/1.1/statuses/update.json", 200, ComposeResult::Done},
        {AccountService::Facebook, "/facebook/me/feed", 201, ComposeResult::Done},
        {AccountService::SinaWeibo, "/weibo/statuses/update", 200, ComposeResult::Done},
        {AccountService::Twitter, "/1.1/statuses/update.json", 500, ComposeResult::Cancelled},
    };
    // Holds how many status posts the fake has seen for the one service that appears twice in the
    // table. The fake keeps its requests across the rounds, so the number is a running total.
    size_t posts = 0;
    for (const auto& c : cases) {
        fake.statusStatus = c.status;
        auto sheet = ComposeViewController::composeViewControllerForServiceType(c.service);
        ASSERT_TRUE(sheet);
        sheet->setInitialText("Look at this ");
        sheet->addURL("http://127.0.0.1/v/1");
        std::vector<ComposeResult> results;
        sheet->setCompletionHandler([&](ComposeResult r) { results.push_back(r); });
        sheet->post();
        ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
        // Keeps the loop turning after the first result, so that a second completion call would
        // land in the list and fail the comparison.
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(results, std::vector<ComposeResult>{c.result}) << c.path << " " << c.status;
        auto seen = fake.seen(c.path);
        if (c.service == AccountService::Twitter) posts = seen.size();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(seen.back().signatureOk) << c.path;
        // The text arrives with its trailing space, and the link travels in a field of its own
        // instead of being joined to the text.
        EXPECT_EQ(seen.back().fields["status"], "Look at this ");
        EXPECT_EQ(seen.back().fields["url"], "http://127.0.0.1/v/1");
    }
    // The post answered with 500 reached the service as well, and neither was repeated: one from
    // the first case and one from the fourth make 2.
    EXPECT_EQ(posts, 2u);
}

TEST_F(AccountStoreTest, ACancelledOrUnsafeSheetIsNotSentAndReportsOnce) {
    auto sheet = ComposeViewController::composeViewControllerForServiceType(AccountService::Facebook);
    std::vector<ComposeResult> results;
    sheet->setCompletionHandler([&](ComposeResult r) { results.push_back(r); });
    sheet->cancel();
    // Posting after a cancel must do nothing: the sheet has already reported, and the list below
    // allows a single result.
    sheet->post();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(results, std::vector<ComposeResult>{ComposeResult::Cancelled});

    // Points the service at a plain http address on a host that is not the local machine. The
    // sheet has to give up with Cancelled before it sends the token.
    foundation::Config::shared().setValue("/accounts/facebook/statusURL", "http://status.example/feed");
    auto plain = ComposeViewController::composeViewControllerForServiceType(AccountService::Facebook);
    std::vector<ComposeResult> plainResults;
    plain->setCompletionHandler([&](ComposeResult r) { plainResults.push_back(r); });
    plain->post();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(plainResults, std::vector<ComposeResult>{ComposeResult::Cancelled}) << "a token goes only over https";
    // The fake's feed has seen nothing, so the post() after the cancel sent nothing to it either.
    EXPECT_TRUE(fake.seen("/facebook/me/feed").empty());
}

}  // namespace
