// The video host's session: validity at the 90 s margin, the login URL with
// PKCE and state, reading the redirect, the token exchange and refresh
// against the fake token endpoint, and the logout.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"
#include "Classes/sharing/youtube/KxYouTubeSessionManager.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/net/URLConnection.h"
#include "KxMarketing/Utils/KxQueryUtils.h"
#include "YouTubeFixture.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLParts.h"
#include "platform/web/CookieStore.h"
#include "support/ScopedAppContext.h"

using namespace sharingtest;

namespace {

using LoginData = KxYouTubeSessionManagerLoginData;

// Drives the session manager directly, without a page. The tokens, expiry date and linked flag
// live in one shared session store, so a test fills that store, runs a step of the manager and
// reads the store back. The state and the code verifier belong to the manager object and come from
// createLoginUrl, which therefore has to run before a redirect is read or a code is exchanged.
// Token requests report through a feedback object, which the tests wait for, and the fields of the
// fake endpoint decide what is answered.
class YouTubeSessionTest : public YouTubeTest {
protected:
    KxYouTubeSessionManager manager;
    KxYouTubeSessionData& session() { return KxYouTubeSessionData::instance(); }
};

TEST_F(YouTubeSessionTest, ASessionIsValidOnlyWithMoreThanTheMarginLeft) {
    // The margin is strict: 91 s left is enough, exactly 90 s is not. A session that is short of
    // time or has no expiry date asks for a renewal when it has a refresh token and for a login
    // when it has none, so the two answers are not true together in any case.
    struct Case {
        std::optional<double> left;  // seconds to the expiry; none: no expiry date
        bool refresh;
        bool login, renew;
    } cases[] = {
        {91, true, false, false}, {90, true, false, true},  {10, false, true, false},
        {std::nullopt, true, false, true}, {std::nullopt, false, true, false}, {-5, true, false, true},
    };
    for (const auto& c : cases) {
        // Clearing first matters because the session is shared: a refresh token or date from the
        // case before would otherwise stay, and the cases that leave one out would test nothing.
        session().clearNow();
        session().setAccessToken(std::string("token"));
        if (c.left) session().setExpiryDate(foundation::Clock::now() + *c.left);
        if (c.refresh) session().setRefreshToken(std::string("refresh"));
        const std::string what = c.left ? std::to_string(*c.left) + " s" : std::string("no expiry");
        EXPECT_EQ(manager.needToLogin(), c.login) << what;
        EXPECT_EQ(manager.needToRefreshToken(), c.renew) << what;
    }
}

TEST_F(YouTubeSessionTest, TheSessionLivesInTheKeychainNotTheUserDefaults) {
    storeSession(3600, true);
    EXPECT_TRUE(foundation::UserDefaults::standard().objectForKey(KxYouTubeSessionData::kItemName).is_null());
    security::KeychainQuery q;
    // Access group and service together address the keychain item, so the test looks it up without
    // going through the session class.
    q.accessGroup = KxUtils::getBundleIDWithPrefix();
    q.service = KxYouTubeSessionData::kItemName;
    auto item = security::Keychain::copyMatching(q);
    ASSERT_TRUE(item.hasValue()) << item.error().message;
    auto stored = nlohmann::json::parse(item->data);
    EXPECT_EQ(stored["accessToken"], fake.accessToken);
    EXPECT_EQ(stored["accountLinked"], true);

    // The next launch reads it back.
    zbtest::ScopedAppContext next(zbtest::ScopedAppContext::Over::CurrentContext);
    // The new context is pointed at the folder the session was stored in, so the values below have
    // to come from the keychain item and not from the first context's memory.
    security::Keychain::setFolder(keychain.path());
    EXPECT_EQ(KxYouTubeSessionData::instance().refreshToken(), fake.refreshToken);
    EXPECT_TRUE(KxYouTubeSessionData::instance().accountLinked());
    EXPECT_TRUE(KxYouTubeSessionData::instance().isSessionValidForNext(90));
}

TEST_F(YouTubeSessionTest, TheLoginUrlCarriesAFreshStateAndAnS256Challenge) {
    auto url = manager.createLoginUrl();
    ASSERT_TRUE(url);
    auto parts = net::URLParts::parse(*url);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->path, "/o/oauth2/auth");
    // Parsing undoes the percent encoding, so the redirect address below is compared in its plain
    // form.
    auto q = KxQueryUtils::queryDictionaryFromFormEncodedString(parts->query);
    EXPECT_EQ(q["response_type"], "code");
    EXPECT_EQ(q["redirect_uri"], "https://127.0.0.1:9/oauth2callback");
    EXPECT_EQ(q["code_challenge_method"], "S256");
    EXPECT_EQ(q["state"], manager.state());
    // PKCE asks for a verifier of at least 43 characters.
    EXPECT_GE(manager.codeVerifier().size(), 43u);
    // The S256 challenge is the URL-safe base64 of the raw 32-byte digest, not of its hex text. It
    // is computed again here from the verifier, as a token endpoint does it.
    auto d = security::sha256(manager.codeVerifier());
    EXPECT_EQ(q["code_challenge"],
              foundation::base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), 32), foundation::kBase64Url));
    EXPECT_NE(q["scope"].get<std::string>().find("youtube.upload"), std::string::npos);

    // A constant state would pass the checks above; a second manager shows that it differs from
    // login to login.
    KxYouTubeSessionManager other;
    ASSERT_TRUE(other.createLoginUrl());
    EXPECT_NE(other.state(), manager.state());
}

TEST_F(YouTubeSessionTest, OnlyTheExactRedirectAddressIsReadAndItsStateMustMatch) {
    ASSERT_TRUE(manager.createLoginUrl());
    const std::string s = manager.state();
    const std::string r = "https://127.0.0.1:9/oauth2callback";
    // The address is judged first: another port, scheme, host or longer path gives kNone even with
    // the right state. An error parameter comes next, so server_error is reported although it
    // carries no state. Then a code is needed: "%20%0A" decodes to a blank and a newline and
    // counts as none, which gives UNKNOWN and not a state mismatch. The state is compared once
    // there is a code, and "4%2Fxyz" comes out decoded as "4/xyz".
    struct Case {
        std::string url;
        unsigned type;
        std::string detail;  // code, or error domain and code
    } cases[] = {
        {r + "?code=4%2Fxyz&state=" + s, LoginData::kSuccess, "4/xyz"},
        {r + "?code=%20%0A&state=" + s, LoginData::kError, "UNKNOWN 1"},
        {r, LoginData::kError, "UNKNOWN 1"},
        {r + "?error=access_denied&state=" + s, LoginData::kCancel, ""},
        {r + "?error=server_error", LoginData::kError, "server_error 0"},
        {r + "?code=4xyz&state=forged", LoginData::kError, "login state mismatch 1"},
        {r + "?code=4xyz", LoginData::kError, "login state mismatch 1"},
        {"https://127.0.0.1:9/oauth2callbackx?code=1&state=" + s, LoginData::kNone, ""},
        {"https://127.0.0.1:10/oauth2callback?code=1&state=" + s, LoginData::kNone, ""},
        {"http://127.0.0.1:9/oauth2callback?code=1&state=" + s, LoginData::kNone, ""},
        {"https://127.0.0.1.evil/oauth2callback?code=1&state=" + s, LoginData::kNone, ""},
        {fake.base() + "/o/oauth2/auth?x=1", LoginData::kNone, ""},
    };
    for (const auto& c : cases) {
        auto data = manager.checkUrlAndParseLoginData(c.url);
        EXPECT_EQ(data.loginType(), c.type) << c.url;
        // The "-" turns a missing code into an ordinary mismatch in the output, where reading an
        // empty optional would not be allowed.
        if (c.type == LoginData::kSuccess) { EXPECT_EQ(data.authorizationCode().value_or("-"), c.detail) << c.url; }
        if (c.type == LoginData::kError) {
            // This has to stop the test, since the next line dereferences the error.
            ASSERT_TRUE(data.error()) << c.url;
            EXPECT_EQ(data.error()->domain + " " + std::to_string(data.error()->code), c.detail) << c.url;
        }
    }

    // A look-alike of a host-named redirect is no redirect either.
    foundation::Config::shared().setValue("/youtube/redirectURI", "https://localhost/cb");
    // The state is right in both addresses, so the host alone tells them apart: "localhost.evil"
    // begins like the configured host but is another one.
    EXPECT_EQ(manager.checkUrlAndParseLoginData("https://localhost.evil/cb?code=1&state=" + s).loginType(),
              LoginData::kNone);
    EXPECT_EQ(manager.checkUrlAndParseLoginData("https://localhost/cb?code=1&state=" + s).loginType(),
              LoginData::kSuccess);
}

TEST_F(YouTubeSessionTest, TheCodeExchangeStoresTheTokensOnlyFromACompleteAnswer) {
    ASSERT_TRUE(manager.createLoginUrl());
    // The fake checks the verifier against the challenge it saw.
    {
        // The fake has to see the challenge belonging to the manager's current verifier, so the
        // URL made last is the one requested before the exchange.
        auto url = manager.createLoginUrl();
        net::URLRequest r;
        r.url = *url;
        (void)net::URLConnection::sendSynchronousRequest(r);
    }
    auto outcome = std::make_shared<Outcome>();
    manager.requestAccessTokenForAuthorizationCode(fake.code, loggingFeedback(outcome));
    // The start is reported inside the call itself; the end comes later, while waitFor runs.
    EXPECT_EQ(outcome->reports, std::vector<std::string>{"start"}) << "the call does not block";
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.back(), "finish");
    EXPECT_EQ(session().accessToken(), fake.accessToken);
    EXPECT_EQ(session().refreshToken(), fake.refreshToken);
    // The exact comparison relies on the clock standing at the same time as when the answer was
    // stored.
    EXPECT_EQ(session().expiryDate(), foundation::Clock::now() + 3600);
    auto token = fake.seen("/o/oauth2/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].params["code_verifier"], manager.codeVerifier());
    EXPECT_EQ(token[0].params["grant_type"], "authorization_code");

    // An answer without "expires_in" stores nothing.
    session().clearNow();
    // Both tokens are there and just the lifetime is missing, so a save that went field by field
    // would leave "a2" behind and show up below.
    fake.tokenAnswer = nlohmann::json{{"access_token", "a2"}, {"refresh_token", "r2"}};
    auto second = std::make_shared<Outcome>();
    manager.requestAccessTokenForAuthorizationCode(fake.code, loggingFeedback(second));
    ASSERT_TRUE(waitFor([&] { return second->ended(); }));
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->domain, "could not get access token");
    EXPECT_FALSE(session().accessToken());
}

TEST_F(YouTubeSessionTest, ALifetimeThatIsNoIntegerIsAMissingOne) {
    struct Case {
        nlohmann::json expiresIn;
        std::optional<double> lifetime;
    };
    // A number or a text counts when it holds a whole number in range, so 3600, 3600.0 and "3600"
    // are the same. 3600.5 has a fraction. 1e300 and -1e300 fit no integer type, and converting
    // such a double to one is undefined in C++, so the range has to be checked first. The largest
    // unsigned 64-bit value is too large for a signed one, and the text of twenty nines exceeds
    // both. The boolean true must not pass as 1.
    const Case cases[] = {
        {3600, 3600.0},
        {3600.0, 3600.0},
        {"3600", 3600.0},
        {3600.5, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"soon", std::nullopt},
        {true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn.dump());
        session().clearNow();
        const nlohmann::json answer{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", c.expiresIn}};
        // The answer is handed over as text, without a server; the return value has to agree with
        // whether anything was stored.
        EXPECT_EQ(KxYouTubeSessionManager::extractAndSaveAccessToken(answer.dump(), true), c.lifetime.has_value());
        if (c.lifetime) {
            EXPECT_EQ(session().expiryDate(), foundation::Clock::now() + *c.lifetime);
        } else {
            EXPECT_FALSE(session().accessToken()) << "nothing is stored";
        }
    }
}

TEST_F(YouTubeSessionTest, ARefreshKeepsTheRefreshTokenAndAnUnreadableOneClearsTheSession) {
    storeSession(10, true);
    auto outcome = std::make_shared<Outcome>();
    manager.refreshAccessTokenWithDelegate(loggingFeedback(outcome));
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    EXPECT_EQ(outcome->reports.back(), "finish");
    EXPECT_EQ(session().accessToken(), "access-renewed");
    EXPECT_EQ(session().refreshToken(), "refresh-1") << "the answer's refresh-rotated is not taken";
    EXPECT_TRUE(session().accountLinked());

    // An answer was received but holds no access token. That drops the whole session, including
    // the linked flag, so what remains is a new login.
    fake.tokenAnswer = nlohmann::json{{"error", "invalid_grant"}};
    auto unreadable = std::make_shared<Outcome>();
    manager.refreshAccessTokenWithDelegate(loggingFeedback(unreadable));
    ASSERT_TRUE(waitFor([&] { return unreadable->ended(); }));
    ASSERT_TRUE(unreadable->error);
    EXPECT_EQ(unreadable->error->domain, "could not refresh access token");
    EXPECT_FALSE(session().refreshToken());
    EXPECT_FALSE(session().accountLinked());
}

TEST_F(YouTubeSessionTest, ARefreshThatCannotReachTheServerKeepsTheSession) {
    storeSession(10, true);
    // Stopping the fake before the request means there is no answer at all, unlike the unreadable
    // one above. The tokens then say nothing wrong about the account and stay, so a later refresh
    // can still succeed.
    fake.stop();
    auto outcome = std::make_shared<Outcome>();
    manager.refreshAccessTokenWithDelegate(loggingFeedback(outcome));
    ASSERT_TRUE(waitFor([&] { return outcome->ended(); }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(session().refreshToken(), "refresh-1");
    EXPECT_EQ(session().accessToken(), "access-1");
}

TEST_F(YouTubeSessionTest, TokensAndSecretsGoOnlyOverHttpsOrTheLoopback) {
    storeSession(10, true);
    foundation::Config::shared().setValue("/youtube/oauthBaseURL", "http://accounts.example");
    auto outcome = std::make_shared<Outcome>();
    manager.refreshAccessTokenWithDelegate(loggingFeedback(outcome));
    // No loop runs between the call and this check, so the refusal has to be reported within the
    // call.
    ASSERT_TRUE(outcome->ended()) << "refused before any request";
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain, "Insecure YouTube address");
    EXPECT_EQ(session().refreshToken(), "refresh-1");
    EXPECT_TRUE(KxYouTubeEndpoints::maySendSecretsTo("https://accounts.example/o/oauth2/token"));
    EXPECT_TRUE(KxYouTubeEndpoints::maySendSecretsTo("http://localhost:8/x"));
    // The name begins with the loopback address but is a different host, so the host must be
    // compared as a whole and not by its beginning.
    EXPECT_FALSE(KxYouTubeEndpoints::maySendSecretsTo("http://127.0.0.1.evil/x"));
}

TEST_F(YouTubeSessionTest, LogoutRemovesTheItemAndOnlyTheAccountHostsCookies) {
    storeSession(3600, true);
    auto& jar = web::CookieStore::shared();
    jar.setCookie({"SID", "1", "127.0.0.1", "/", false});
    jar.setCookie({"HSID", "2", ".127.0.0.1", "/", false});
    jar.setCookie({"PREF", "3", ".0.0.1", "/", false});
    jar.setCookie({"X", "4", "127.0.0.2", "/", false});
    KxYouTubeSessionManager::logout();
    EXPECT_FALSE(session().accessToken());
    security::KeychainQuery q;
    q.accessGroup = KxUtils::getBundleIDWithPrefix();
    q.service = KxYouTubeSessionData::kItemName;
    auto item = security::Keychain::copyMatching(q);
    ASSERT_TRUE(item.isError());
    // The code matters: another keychain error would also give no item, but would not show that it
    // was removed.
    EXPECT_EQ(item.error().code, security::Keychain::kItemNotFound);
    std::vector<std::string> left;
    for (const auto& c : jar.cookies()) left.push_back(c.name);
    EXPECT_EQ(left, (std::vector<std::string>{"PREF", "X"}));
}

}  // namespace
