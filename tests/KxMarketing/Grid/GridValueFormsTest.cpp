// The grid document's value forms, one table per form, over every key of
// that form: a fresh document with the key set to each raw value (or without
// it) gives the expected property.
#include <climits>
#include <functional>

#include "GridFixture.h"
#include "KxMarketing/Grid/KxGridValues.h"

namespace {

using zbtest::json;
using Grid = KxAppsGrid;

// A missing key in a case.
const json kAbsent = json::value_t::discarded;

// Starts from an explicit empty object because a default JSON value is null. A case with a missing
// key must still be a valid document, "{}".
json docWith(const std::string& key, const json& raw) {
    json doc = json::object();
    if (!raw.is_discarded()) doc[key] = raw;
    return doc;
}

// None becomes a discarded value and not null, because null can be a real property value: "ip" set
// to null is kept as null and must stay distinct from a missing "ip".
template <typename T>
json asJson(const std::optional<T>& v) {
    return v ? json(*v) : json(json::value_t::discarded);
}

// A discarded raw value leaves the key out of the document; a discarded expected value means that
// the property must be none.
struct Case {
    json raw;
    json expected;  // discarded: none
};

class GridValueFormsTest : public zbtest::GridTest {
protected:
    // Parses {key: raw} for every key and case and compares the property.
    void check(const std::map<std::string, std::function<json(const Grid&)>>& keys, const std::vector<Case>& cases) {
        // All keys and cases run on the same grid, one after the other, so a value left over from
        // the previous case could show up in the next. The two parses per case guard against that
        // for missing keys: "seed" goes in first, then the document without the key.
        for (const auto& [key, read] : keys) {
            for (const auto& c : cases) {
                // A document with the key set before, so that a missing key
                // must clear the property.
                parse({{key, c.raw.is_discarded() ? json("seed") : c.raw}});
                parse(docWith(key, c.raw));
                json got = read(*grid);
                // In this JSON library a discarded value never compares equal, not even to another
                // discarded one, so none has to be asked for with is_discarded() and cannot go
                // through EXPECT_EQ.
                if (c.expected.is_discarded())
                    EXPECT_TRUE(got.is_discarded()) << key << " = " << c.raw.dump() << " gave " << got.dump();
                else
                    EXPECT_EQ(got, c.expected) << key << " = " << c.raw.dump();
            }
        }
    }
};

// The match is exact and case-sensitive: "TRUE" and the JSON value true both give false. A missing
// key also gives false, so these properties cannot tell off from not sent.
TEST_F(GridValueFormsTest, FlagIsOnOnlyForTheTextTrue) {
    check({{"asrEnabled", [](const Grid& g) { return json(g.asrEnabled()); }},
           {"icons2x", [](const Grid& g) { return json(g.iPadRetinaIconsEnabled()); }},
           {"adsAgeGateOptIn", [](const Grid& g) { return json(g.adsAgeGateOptInEnabled()); }}},
          {{"true", true},
           {true, false},
           {"TRUE", false},
           {"yes", false},
           {"1", false},
           {1, false},
           {nullptr, false},
           {json::array({"true"}), false},
           {kAbsent, false}});
}

// There are three outcomes here. The text "true" gives true, any other text gives false, even the
// empty one, and a value that is not a text gives none, just like a missing key. The JSON value
// true is therefore none, not true.
TEST_F(GridValueFormsTest, OptionalFlagIsNoneUnlessAText) {
    check({{"cmads", [](const Grid& g) { return asJson(g.childModeAdsEnabled()); }},
           {"ageScreen", [](const Grid& g) { return asJson(g.ageScreenEnabled()); }},
           {"adLabel", [](const Grid& g) { return asJson(g.kxAdsAdLabelEnabled()); }}},
          {{"true", true},
           {"false", false},
           {"yes", false},
           {"", false},
           {true, kAbsent},
           {0, kAbsent},
           {nullptr, kAbsent},
           {kAbsent, kAbsent}});
}

// Leading blanks and a sign are accepted and reading stops at the first character that is not a
// digit, so "30s" gives 30 and "3.9" gives 3. Values beyond the range of an int stop at its limits
// and do not wrap. The JSON number 30 is not a text and gives 0.
TEST_F(GridValueFormsTest, IntegerIsTheLeadingDigitsOfAText) {
    check({{"adFullScreenTimespan", [](const Grid& g) { return json(g.fullScreenAdsTimespan()); }},
           {"adLoadTimeout", [](const Grid& g) { return json(g.adLoadTimeoutInterval()); }},
           {"adRefreshInterval", [](const Grid& g) { return json(g.adRefreshInterval()); }},
           {"adParallelRequests", [](const Grid& g) { return json(g.adParallelRequests()); }},
           {"adParallelWaitTime", [](const Grid& g) { return json(g.adParallelWaitTime()); }},
           {"adRichMediaTimespan", [](const Grid& g) { return json(g.adRichMediaTimespan()); }},
           {"floaterAdTimespan", [](const Grid& g) { return json(g.floaterAdTimespan()); }},
           {"videoRollAdTimespan", [](const Grid& g) { return json(g.videoRollAdTimespan()); }}},
          {{"30", 30},
           {30, 0},
           {"30s", 30},
           {" 42", 42},
           {"-5", -5},
           {"+7", 7},
           {"3.9", 3},
           {"abc", 0},
           {"", 0},
           {"99999999999", INT_MAX},
           {"-99999999999", INT_MIN},
           {true, 0},
           {nullptr, 0},
           {kAbsent, 0}});
}

// 86400000000 does not fit in 32 bits, where the largest value is 2147483647, so a full result
// proves that the wide conversion is used. As with the smaller integers, the same value sent as a
// JSON number gives 0.
TEST_F(GridValueFormsTest, SixtyFourBitIntegerOfVideoGalleryMaxAge) {
    check({{"videoGalleryMaxAge", [](const Grid& g) { return json(g.videoGalleryMaxAge()); }}},
          {{"86400000000", 86400000000LL},
           {"12ms", 12},
           {86400000000LL, 0},
           {"x", 0},
           {kAbsent, 0}});
}

// An empty text is kept as "" and is not the same as none, so callers that need a usable value
// have to test for both. Numbers and booleans are not turned into text.
TEST_F(GridValueFormsTest, TextMustBeAJSONString) {
    check({{"buttonShopUrl", [](const Grid& g) { return asJson(g.buttonShopUrl()); }},
           {"videoGalleryBlackList", [](const Grid& g) { return asJson(g.videoGalleryBlackListRegEx()); }},
           {"videoGalleryHtmlUrl", [](const Grid& g) { return asJson(g.videoGalleryHtmlUrl()); }},
           {"videoGalleryBadge", [](const Grid& g) { return asJson(g.videoGalleryBadge()); }},
           {"videoGalleryBadgeTimestamp", [](const Grid& g) { return asJson(g.videoGalleryBadgeTimestamp()); }},
           {"rateAppUrl", [](const Grid& g) { return asJson(g.rateAppUrl()); }},
           {"reportingId", [](const Grid& g) { return asJson(g.reportingId()); }},
           {"newsReportingId", [](const Grid& g) { return asJson(g.newsReportingId()); }},
           {"newsReportingUrl", [](const Grid& g) { return asJson(g.newsReportingUrl()); }},
           {"newsContainerSha1", [](const Grid& g) { return asJson(g.newsZIPIndexSHA1()); }},
           {"floaterAd", [](const Grid& g) { return asJson(g.floaterAd()); }},
           {"videoPreRollAd", [](const Grid& g) { return asJson(g.videoPreRollAd()); }},
           {"videoPostRollAd", [](const Grid& g) { return asJson(g.videoPostRollAd()); }},
           {"clientCountryCode", [](const Grid& g) { return asJson(g.clientCountryCode()); }},
           {"gridHtmlUrl", [](const Grid& g) { return asJson(g.htmlAppsGridUrl()); }},
           {"updateUrl", [](const Grid& g) { return asJson(g.updateUrl()); }},
           {"updateAction", [](const Grid& g) { return asJson(g.updateAction()); }},
           {"updateIcon", [](const Grid& g) { return asJson(g.updateIcon()); }},
           {"updateTitle", [](const Grid& g) { return asJson(g.updateTitle()); }},
           {"giftUrl", [](const Grid& g) { return asJson(g.appStoreGiftUrl()); }},
           {"pnp", [](const Grid& g) { return asJson(g.pushNotificationsURL()); }},
           {"promoText", [](const Grid& g) { return asJson(g.promoText()); }},
           {"promoRichText", [](const Grid& g) { return asJson(g.promoHTML()); }},
           {"news_body", [](const Grid& g) { return asJson(g.newsletterSubscribeBody()); }},
           {"news_subject", [](const Grid& g) { return asJson(g.newsletterSubscribeSubject()); }},
           {"subscriptionToken", [](const Grid& g) { return asJson(g.newsletterSubscribeToken()); }},
           {"subscriptionEmail", [](const Grid& g) { return asJson(g.newsletterSubscribeEmail()); }},
           {"promoVideoUrl", [](const Grid& g) { return asJson(g.inAppNewsAlertURL()); }},
           {"promoVideoImpressionUrl", [](const Grid& g) { return asJson(g.inAppNewsAlertImpressionURL()); }},
           {"promoVideoClickUrl", [](const Grid& g) { return asJson(g.inAppNewsAlertClickURL()); }},
           {"promoVideoText", [](const Grid& g) { return asJson(g.inAppNewsAlertText()); }}},
          {{"http://a.example/x", "http://a.example/x"},
           {"", ""},
           {5, kAbsent},
           {true, kAbsent},
           {nullptr, kAbsent},
           {json::array({"x"}), kAbsent},
           {json::object(), kAbsent},
           {kAbsent, kAbsent}});
}

// Any value that is not an array becomes an array of one, including null, which gives [null]. An
// array is kept as it is and not wrapped again, so an empty one stays empty. None is left to mean
// that the key was missing.
TEST_F(GridValueFormsTest, ArrayWrapsALoneValue) {
    check({{"activeEventGroups", [](const Grid& g) { return asJson(g.activeEventGroups()); }},
           {"adProviderPriority", [](const Grid& g) { return asJson(g.adProvidersList()); }},
           {"adRewardsProviders", [](const Grid& g) { return asJson(g.adRewardsProvidersList()); }},
           {"fullPageAdProviders", [](const Grid& g) { return asJson(g.fullScreenAdProvidersList()); }},
           {"adProviderWeights", [](const Grid& g) { return asJson(g.adProviderWeights()); }}},
          {{"admob", json::array({"admob"})},
           {json::array({"a", "b"}), json::array({"a", "b"})},
           {json::array(), json::array()},
           {nullptr, json::array({nullptr})},
           {7, json::array({7})},
           {json{{"k", 1}}, json::array({json{{"k", 1}}})},
           {kAbsent, kAbsent}});
}

// Nothing is wrapped or converted here, unlike the array form: [1] and "text" both give none. An
// empty object counts as a value.
TEST_F(GridValueFormsTest, DictionaryMustBeAnObject) {
    check({{"ad", [](const Grid& g) { return asJson(g.adAttributes()); }},
           {"ext", [](const Grid& g) { return asJson(g.extendedAppAttributes()); }}},
          {{json{{"k", "v"}}, json{{"k", "v"}}},
           {json::object(), json::object()},
           {json::array({1}), kAbsent},
           {"text", kAbsent},
           {nullptr, kAbsent},
           {kAbsent, kAbsent}});
}

// These properties are never none: anything but a text, or a missing key, reads as the text "0".
// The empty text is kept, so a check for "no link" has to consider both "" and "0".
TEST_F(GridValueFormsTest, LinkTextFallsBackToZero) {
    check({{"fbl", [](const Grid& g) { return json(g.fbLikeLink()); }},
           {"aboutFBUrl", [](const Grid& g) { return json(g.aboutFBLink()); }},
           {"aboutTWUrl", [](const Grid& g) { return json(g.aboutTWLink()); }}},
          {{"http://fb.example/p", "http://fb.example/p"},
           {"", ""},
           {nullptr, "0"},
           {1, "0"},
           {kAbsent, "0"}});
}

// The property holds the text "true" and not a boolean, and every other value tried here is
// dropped to none.
TEST_F(GridValueFormsTest, SubscribedKeepsOnlyTrue) {
    check({{"subscribed", [](const Grid& g) { return asJson(g.newsletterSubscriptionCode()); }}},
          {{"true", "true"}, {"yes", kAbsent}, {"1", kAbsent}, {true, kAbsent}, {kAbsent, kAbsent}});
}

// The JSON type is preserved: 42 stays a number and null stays null. Readers cannot take it for a
// text without checking.
TEST_F(GridValueFormsTest, IpIsKeptAsItCame) {
    check({{"ip", [](const Grid& g) { return asJson(g.my_WAN_IP()); }}},
          {{"10.0.0.1", "10.0.0.1"}, {42, 42}, {nullptr, nullptr}, {json::array({1}), json::array({1})}, {kAbsent, kAbsent}});
}

TEST_F(GridValueFormsTest, LinkTextsStartAsZeroBeforeAnyDocument) {
    EXPECT_EQ(grid->fbLikeLink(), "0");
    EXPECT_EQ(grid->aboutFBLink(), "0");
    EXPECT_EQ(grid->aboutTWLink(), "0");
    // Before any document the groups are none. A nil document turns them into an empty list
    // instead, so the two states can be told apart.
    EXPECT_FALSE(grid->appsGridGroups().has_value());
}

TEST_F(GridValueFormsTest, FirstInstallIsSticky) {
    struct Step {
        json raw;
        bool expected;
    };
    // One grid goes through all the steps, so their order matters. The text "true" turns the flag
    // on; a missing key, the JSON value true and null then leave it on. The text "no" turns it
    // off, and the last missing key shows that off is kept as well. A change therefore needs a
    // text.
    std::vector<Step> steps = {{kAbsent, false}, {"true", true}, {kAbsent, true}, {true, true},
                               {nullptr, true},  {"no", false},  {kAbsent, false}};
    for (size_t i = 0; i < steps.size(); ++i) {
        parse(docWith("firstInstall", steps[i].raw));
        EXPECT_EQ(grid->firstInstall(), steps[i].expected) << "step " << i;
    }
}

// The number forms themselves, beyond what the keys above show.
TEST(GridNumberForms, IntValueAndFloatValueOfTexts) {
    // Both expected values are long long, so one row can hold the 32-bit and the 64-bit result of
    // the same text. "2147483648" stops at INT_MAX in the first and is exact in the second.
    struct IntCase {
        std::string text;
        long long i32;
        long long i64;
    };
    for (const auto& c : std::vector<IntCase>{{"12abc", 12, 12},
                                              {"\t\n 7", 7, 7},
                                              {"- 3", 0, 0},
                                              {"--3", 0, 0},
                                              {"2147483647", INT_MAX, 2147483647LL},
                                              {"2147483648", INT_MAX, 2147483648LL},
                                              {"-2147483648", INT_MIN, -2147483648LL},
                                              {"99999999999999999999", INT_MAX, LLONG_MAX},
                                              {"-99999999999999999999", INT_MIN, LLONG_MIN},
                                              {"0x10", 0, 0}}) {
        // A sign must be followed directly by a digit, so "- 3" and "--3" give 0. "0x10" is read
        // in decimal and ends at the x, which also gives 0.
        EXPECT_EQ(KxGridValues::intValue(c.text), c.i32) << c.text;
        EXPECT_EQ(KxGridValues::longLongValue(c.text), c.i64) << c.text;
    }
    struct FloatCase {
        std::string text;
        float value;
    };
    for (const auto& c : std::vector<FloatCase>{{"0.99", 0.99f},
                                                {" 1.5e2x", 150.0f},
                                                {".5", 0.5f},
                                                {"5.", 5.0f},
                                                {"-0.25", -0.25f},
                                                {"1e", 1.0f},
                                                {"e5", 0.0f},
                                                {".", 0.0f},
                                                {"nan", 0.0f},
                                                {"inf", 0.0f},
                                                {"1e-500", 0.0f}}) {
        // An exponent without digits is ignored, so "1e" gives 1, while " 1.5e2x" uses its
        // exponent and gives 150. The words "nan" and "inf" have no digits and give 0, and a value
        // too small to represent also ends at 0.
        EXPECT_FLOAT_EQ(KxGridValues::floatValue(c.text), c.value) << c.text;
    }
    // Too large a number becomes infinity here, whereas the integer forms stop at their limits. A
    // caller that computes with the result has to expect an infinite value.
    EXPECT_TRUE(std::isinf(KxGridValues::floatValue("1e500")));
    EXPECT_TRUE(std::isinf(KxGridValues::floatValue("1e39")));  // beyond a float, within a double
    // These take a JSON value instead of a text. Fractions are cut off (3.9 gives 3), numbers out
    // of range stop at the int limits, and booleans and arrays give 0. The integer settings tested
    // above do not behave this way, since they read the JSON number 30 as 0.
    EXPECT_EQ(KxGridValues::intValueOf(json(3.9)), 3);
    EXPECT_EQ(KxGridValues::intValueOf(json(1e300)), INT_MAX);
    EXPECT_EQ(KxGridValues::intValueOf(json(-1e300)), INT_MIN);
    EXPECT_EQ(KxGridValues::intValueOf(json(18446744073709551615ULL)), INT_MAX);
    EXPECT_EQ(KxGridValues::intValueOf(json(true)), 0);
    EXPECT_EQ(KxGridValues::intValueOf(json::array()), 0);
    EXPECT_FLOAT_EQ(KxGridValues::floatValueOf(json(0.99)), 0.99f);
    EXPECT_FLOAT_EQ(KxGridValues::floatValueOf(json(nullptr)), 0.0f);
}

}  // namespace
