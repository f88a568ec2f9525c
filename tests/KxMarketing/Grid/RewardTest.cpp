// Reward target games and the signed reward link between the maker's apps.
#include <cctype>
#include <regex>

#include "GridFixture.h"
#include "KxMarketing/Grid/KxRewardGameUrlUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/security/Digest.h"

namespace {

using zbtest::json;

// The six tokens are filled in order: target app, value, user id, time, sender and payload.
const char* kTemplate = "reward|%@|v=%@|u=%@|t=%@|s=%@|p=%@|end";

// Puts the signing template in place for each test. Tests that clear the configuration take it
// away again, after which links can be neither made nor accepted.
class RewardTest : public zbtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        foundation::Config::shared().setValue(KxRewardGameUrlUtils::kSignatureTemplatePointer, kTemplate);
    }
    // A link to this app, as another of the maker's apps on this device would
    // send it.
    static std::string link(const std::map<std::string, std::string>& changes = {}, bool resign = true) {
        // The defaults form a link that is accepted. The payload contains a space and an
        // ampersand, so it survives only if it is escaped on the way out and unescaped on the way
        // in.
        std::map<std::string, std::string> q = {{"v", "25"},
                                                {"uid", KxUtils::appUUID()},
                                                {"ts", "721692800"},  // the tests' wall clock, since 2001
                                                {"src", "kxsender"},
                                                {"payload", "a b&c"}};
        // Changes go in before signing, so a link with, say, another "ts" still carries a matching
        // signature and is judged on its time alone.
        for (const auto& [k, v] : changes) q[k] = v;
        if (resign)
            q["s"] = *KxRewardGameUrlUtils::getUrlHashForRewardTargetGame("kxzibbo", q["v"], q["uid"], q["ts"],
                                                                          q["src"], q["payload"]);
        // Signing has just overwritten any "s" among the changes, so a deliberately wrong
        // signature must be put back last.
        for (const auto& [k, v] : changes)
            if (k == "s") q["s"] = v;
        json params = json::object();
        for (const auto& [k, v] : q) params[k] = v;
        return *KxURLUtils::urlStringWithParameters("kxzibbo://reward/", params);
    }
};

TEST_F(RewardTest, ListFromTheDocument) {
    // Two of the eight entries survive. An entry needs a text id and a rate given as text and
    // above zero, which drops "0", "-1" and the number 2. " 2x" passes despite the space and the
    // trailing letter, and an icon that is not text costs only the icon.
    KxRewardTargetGame::parseRewardTargetGames(json::array({
        {{"appId", "kxone"}, {"rate", "1.5"}, {"appIconUrl", "http://i.example/1.png"}},
        {{"appId", "kxzero"}, {"rate", "0"}},
        {{"appId", "kxnumber"}, {"rate", 2}},
        {{"rate", "3"}},
        {{"appId", 7}, {"rate", "3"}},
        {{"appId", "kxneg"}, {"rate", "-1"}},
        {{"appId", "kxtwo"}, {"rate", " 2x"}, {"appIconUrl", 5}},
        "not an object",
    }));
    const auto& games = KxRewardTargetGame::getAllGames();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0]->appId(), "kxone");
    EXPECT_FLOAT_EQ(games[0]->rate(), 1.5f);
    EXPECT_EQ(games[0]->appIconUrl(), "http://i.example/1.png");
    EXPECT_EQ(games[1]->appId(), "kxtwo");
    EXPECT_FALSE(games[1]->appIconUrl());

    EXPECT_EQ(KxRewardTargetGame::getGame(), nullptr);  // not installed
    net::InstalledApps::install("kxone");
    // "kxone" is the only listed game on the device, so it is the one picked.
    EXPECT_EQ(KxRewardTargetGame::getGame(), games[0]);
    EXPECT_TRUE(KxRewardTargetGame::isGameInstalledAndOK(*games[0]));
    EXPECT_FALSE(KxRewardTargetGame::isGameInstalledAndOK(*games[1]));

    // A document without the list empties it instead of keeping the previous games.
    KxRewardTargetGame::parseRewardTargetGames(std::nullopt);
    EXPECT_TRUE(KxRewardTargetGame::getAllGames().empty());
    EXPECT_EQ(KxRewardTargetGame::getGame(), nullptr);
}

TEST_F(RewardTest, SignatureIsTheSha1OfTheTemplate) {
    // Traced through the template, "t" lands after "reward|" and "1" after "v=", and so on to "p"
    // before "|end".
    EXPECT_EQ(KxRewardGameUrlUtils::getUrlHashForRewardTargetGame("t", "1", "u", "2", "s", "p"),
              security::sha1Hex("reward|t|v=1|u=u|t=2|s=s|p=p|end"));
    // Values are inserted, never read as tokens or formats.
    EXPECT_EQ(KxRewardGameUrlUtils::getUrlHashForRewardTargetGame("%@", "%s", "%n", "%@", "", ""),
              security::sha1Hex("reward|%@|v=%s|u=%n|t=%@|s=|p=|end"));
    // Five tokens, seven, none, and an empty template: anything but exactly six yields no
    // signature rather than one that leaves a value out.
    for (const char* shape : {"%@%@%@%@%@", "%@%@%@%@%@%@%@", "no tokens", ""}) {
        foundation::Config::shared().setValue(KxRewardGameUrlUtils::kSignatureTemplatePointer, shape);
        EXPECT_FALSE(KxRewardGameUrlUtils::getUrlHashForRewardTargetGame("t", "1", "u", "2", "s", "p")) << shape;
    }
    foundation::Config::shared().clear();
    EXPECT_FALSE(KxRewardGameUrlUtils::getUrlHashForRewardTargetGame("t", "1", "u", "2", "s", "p"));
}

TEST_F(RewardTest, LinkToAnotherApp) {
    KxRewardTargetGame game;
    game.setAppId("kxtarget");
    // 25.4 is sent as the whole number "25", and that text is also what gets signed. A missing
    // payload is sent as an empty one, not left out.
    auto url = KxRewardGameUrlUtils::getUrlForRewardTargetGame(game, 25.4f, std::nullopt);
    ASSERT_TRUE(url);
    ASSERT_EQ(url->rfind("kxtarget://reward/?", 0), 0u) << *url;
    auto q = queryPairs(*url);
    std::string uid = KxUtils::appUUID();
    // The signature is made for the receiving app, "kxtarget", while "src" names this app. The
    // receiver puts its own id into the template when it checks the link.
    EXPECT_EQ(q, (std::map<std::string, std::string>{
                     {"v", "25"},
                     {"uid", uid},
                     {"ts", "721692800"},
                     {"src", "kxzibbo"},
                     {"payload", ""},
                     {"s", *KxRewardGameUrlUtils::getUrlHashForRewardTargetGame("kxtarget", "25", uid, "721692800",
                                                                                "kxzibbo", "")}}));
    EXPECT_EQ(KxRewardGameUrlUtils::getPayloadFromUrl(*url), "");

    std::vector<std::string> opened;
    // Stands in for the system's opener: it records each URL and reports success. It refers to the
    // local vector, so that vector must outlive the calls below.
    foundation::Context::current().provide(net::ExternalURL::handler([&](const std::string& u) {
        opened.push_back(u);
        return true;
    }));
    EXPECT_FALSE(game.openTheTargetAppWithRewardValue(3, "x"));  // not installed
    net::InstalledApps::install("kxtarget");
    EXPECT_TRUE(game.openTheTargetAppWithRewardValue(3, "x"));
    // A count of one also proves that the attempt before the installation opened nothing.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(KxRewardGameUrlUtils::getPayloadFromUrl(opened[0]), "x");
    EXPECT_EQ(queryPairs(opened[0])["v"], "3");

    foundation::Config::shared().clear();
    EXPECT_FALSE(KxRewardGameUrlUtils::getUrlForRewardTargetGame(game, 1, std::nullopt));
    // The target is still installed here, so the call fails only because no signed link can be
    // built without the template.
    EXPECT_FALSE(game.openTheTargetAppWithRewardValue(3, "x"));
    EXPECT_FALSE(KxRewardGameUrlUtils::getUrlForRewardTargetGame(KxRewardTargetGame(), 1, std::nullopt));
}

TEST_F(RewardTest, IncomingLinkChecks) {
    // The result maps the sender to the value, which stays text as it was in the link.
    EXPECT_EQ(KxRewardGameUrlUtils::parseUrlForRewardTargetGame(link()), (json{{"kxsender", "25"}}));
    EXPECT_EQ(KxRewardGameUrlUtils::getPayloadFromUrl(link()), "a b&c");

    struct Case {
        std::string name;
        std::string url;
        bool accepted;
    };
    // The query of an accepted link, reused below to build one that differs only in lacking its
    // payload.
    const std::string s = *KxURLUtils::getUrlParamsString(link());
    std::string other = link();
    // Only the scheme is exchanged; the query and its signature stay as they were for this app.
    other.replace(0, std::string("kxzibbo").size(), "kxother");
    std::string host = link();
    // "gift00" replaces the six letters of the host and leaves the rest of the link alone.
    host.replace(host.find("reward"), 6, "gift00");
    // The clock stands at 721692800, so 721692500 and 721693100 are exactly 300 s away and still
    // accepted, while one second more in either direction is refused. These links are signed anew
    // after the change, so the time alone decides.
    std::vector<Case> cases = {
        {"300 s old", link({{"ts", "721692500"}}), true},
        {"300 s ahead", link({{"ts", "721693100"}}), true},
        {"301 s old", link({{"ts", "721692499"}}), false},
        {"301 s ahead", link({{"ts", "721693101"}}), false},
        {"time not a number", link({{"ts", "soon"}}), false},
        {"another user", link({{"uid", "someone-else"}}), false},
        {"value 0", link({{"v", "0"}}), false},
        {"value negative", link({{"v", "-5"}}), false},
        {"value not a number", link({{"v", "lots"}}), false},
        {"tampered value", link({{"v", "2500"}}, false), false},
        {"wrong signature", link({{"s", std::string(40, '0')}}), false},
        {"short signature", link({{"s", "abc"}}), false},
        {"upper-case signature", [&] {
             // This is the right signature for the default link, so the only thing wrong with it
             // in the case below is its letter case. The comparison is exact, and the hex digits
             // must be lower case.
             std::string sig = *KxRewardGameUrlUtils::getUrlHashForRewardTargetGame(
                 "kxzibbo", "25", KxUtils::appUUID(), "721692800", "kxsender", "a b&c");
             // The cast to unsigned char is needed because toupper() is undefined for negative
             // values other than EOF.
             for (auto& ch : sig) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return link({{"s", sig}});
         }(),
         false},
        {"another app's scheme", other, false},
        {"another host", host, false},
        {"no query", "kxzibbo://reward/", false},
        {"no payload", "kxzibbo://reward/?" + std::regex_replace(s, std::regex("payload=[^&]*&?"), ""), false},
    };
    // A refused link gives no value at all. The case name is printed on failure because the long
    // URLs are hard to tell apart.
    for (const auto& c : cases)
        EXPECT_EQ(KxRewardGameUrlUtils::parseUrlForRewardTargetGame(c.url).has_value(), c.accepted) << c.name;

    // The link ages with the clock.
    std::string now = link();
    // The link was made at the present moment, so 301 s later it is one second past the limit.
    foundation::Clock::advance(301);
    EXPECT_FALSE(KxRewardGameUrlUtils::parseUrlForRewardTargetGame(now));

    // Without the signing template nothing is accepted.
    foundation::Clock::setNow(1700000000.0);
    // The clock is back at 1700000000, which is 721692800 counted from 2001, so the link is fresh
    // again. It must be built before the configuration is cleared, because link() dereferences a
    // signature that needs the template.
    std::string good = link();
    foundation::Config::shared().clear();
    EXPECT_FALSE(KxRewardGameUrlUtils::parseUrlForRewardTargetGame(good));
}

TEST_F(RewardTest, ConstantTimeEquality) {
    EXPECT_TRUE(KxRewardGameUrlUtils::constantTimeEquals("", ""));
    EXPECT_TRUE(KxRewardGameUrlUtils::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(KxRewardGameUrlUtils::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(KxRewardGameUrlUtils::constantTimeEquals("abc", "ab"));
    // The length is passed so that the string holds all three bytes. A comparison that stopped at
    // the NUL would take it for "a".
    EXPECT_FALSE(KxRewardGameUrlUtils::constantTimeEquals(std::string("a\0b", 3), "a"));
}

TEST(InstalledAppsTest, CanOpenURLTable) {
    // The scheme is registered in mixed case and asked for in other spellings below, so matching
    // must ignore case.
    net::InstalledApps::setInstalledSchemes({"KxFriend", "fb123"});
    struct Case {
        std::string url;
        bool canOpen;
    };
    // A link needs a known scheme followed by its separator: "kxfriend" alone is refused. So are a
    // scheme that starts with a digit, one that contains a space, and an empty one. Web and mail
    // links pass without being registered.
    for (const auto& c : std::vector<Case>{{"kxfriend://", true},
                                           {"KXFRIEND://reward/?v=1", true},
                                           {"fb123://", true},
                                           {"kxzibbo://info/1", true},  // this app's own scheme
                                           {"http://example.com/", true},
                                           {"HTTPS://example.com/", true},
                                           {"mailto:someone@example.com", true},
                                           {"kxstranger://", false},
                                           {"kxfriend", false},
                                           {"://kxfriend", false},
                                           {"1kxfriend://", false},
                                           {"kx friend://", false},
                                           {"", false}}) {
        EXPECT_EQ(net::InstalledApps::canOpenURL(c.url), c.canOpen) << c.url;
    }
    // Removal ignores case as well: "KXFRIEND" takes out the entry made as "KxFriend" and leaves
    // the other alone.
    net::InstalledApps::uninstall("KXFRIEND");
    EXPECT_FALSE(net::InstalledApps::canOpenURL("kxfriend://"));
    EXPECT_EQ(net::InstalledApps::installedSchemes(), std::vector<std::string>{"fb123"});

    // The deployment configuration names the installed apps until code does.
    {
        // A new context does not see the schemes set above, so the configured list applies. Its
        // entry 3 is not text and is skipped.
        zbtest::ScopedAppContext launch;
        foundation::Config::shared().setValue(net::InstalledApps::kConfigPointer, json::array({"kxconfigured", 3}));
        EXPECT_TRUE(net::InstalledApps::canOpenURL("kxconfigured://"));
        EXPECT_EQ(net::InstalledApps::installedSchemes(), std::vector<std::string>{"kxconfigured"});
    }
    // With neither code nor configuration naming any app, the list is empty. The configured
    // context ended with its block and leaves nothing behind.
    zbtest::ScopedAppContext unconfigured;
    EXPECT_TRUE(net::InstalledApps::installedSchemes().empty());
}

}  // namespace
