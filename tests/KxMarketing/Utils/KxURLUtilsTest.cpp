/*
 * Checks URL and query helpers: percent encoding and decoding, splitting and building of query
 * strings, SHA-1 and hex texts, and reading an item id and token out of store links. Two query
 * parsers are covered, and they follow different rules for "+", for keys and for pieces without
 * exactly one "=". Most tests run a table of inputs with expected results, where std::nullopt
 * stands for input that gives no result.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "KxMarketing/Utils/KxQueryUtils.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/NSData_KxHexAdditions.h"
#include "support/TestSupport.h"

using nlohmann::json;

namespace {

TEST(KxURLUtils, PercentEncodingLeavesOnlyUnreservedBytes) {
    // Every ASCII byte: only A-Z a-z 0-9 - . _ ~ stay, the rest become %XX.
    for (int c = 0; c < 128; ++c) {
        // Built from a count and a character, so byte 0 gives a string of length one, which must
        // become "%00".
        std::string in(1, static_cast<char>(c));
        std::string out = KxURLUtils::URL_UTF8EncodedString(in);
        bool unreserved = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            EXPECT_EQ(out, in) << c;
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char expect[4];
            std::snprintf(expect, sizeof expect, "%%%02X", c);
            EXPECT_EQ(out, expect) << c;
        }
    }
}

TEST(KxURLUtils, PercentEncodingTable) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b&c=d/\xC3\xA9~", "a%20b%26c%3Dd%2F%C3%A9~"},
        {"", ""},
        {" ", "%20"},
        {"+", "%2B"},
        {"!*'();:@&=+$,/?%#[]\"", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%22"},
        {"<>{}|\\^`", "%3C%3E%7B%7D%7C%5C%5E%60"},
        {"\xE2\x82\xAC", "%E2%82%AC"},  // euro sign: three UTF-8 bytes, upper-case hex
        {"AZaz09-._~", "AZaz09-._~"},
    };
    for (const auto& c : cases) EXPECT_EQ(KxURLUtils::URL_UTF8EncodedString(c.in), c.out) << c.in;
}

TEST(KxURLUtils, DecodingTable) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"a%20b%26c%3Dd%2F%C3%A9~", "a b&c=d/\xC3\xA9~"},
        {"a+b", "a+b"},           // "+" stays
        {"%2b%2B", "++"},         // lower-case hex accepted
        {"", ""},
        {"%ZZ", std::nullopt},    // malformed escape
        {"abc%", std::nullopt},   // cut escape
        {"abc%4", std::nullopt},
        {"%C3", std::nullopt},    // not UTF-8
        {"%FF", std::nullopt},
        {"%C0%AF", std::nullopt}, // overlong form
    };
    // A failed decode gives no value, which differs from the empty string that empty input decodes
    // to.
    for (const auto& c : cases) EXPECT_EQ(KxURLUtils::decodeURL_UTF8EncodedString(c.in), c.out) << c.in;
}

TEST(KxURLUtils, PathAndParamSplitting) {
    EXPECT_EQ(KxURLUtils::replaceLastPathComponentInUrl("http://h/a/b.json", "c.json"), "http://h/a/c.json");
    // After a trailing slash the last component is empty, so the new name is simply appended.
    EXPECT_EQ(KxURLUtils::replaceLastPathComponentInUrl("http://h/a/", "x"), "http://h/a/x");
    // Without a slash there is no component to replace, and the text comes back unchanged.
    EXPECT_EQ(KxURLUtils::replaceLastPathComponentInUrl("noslash", "x"), "noslash");
    EXPECT_EQ(KxURLUtils::getUrlWithoutParams("http://h/p?a=1?b"), "http://h/p");
    EXPECT_EQ(KxURLUtils::getUrlWithoutParams("http://h/p"), "http://h/p");
    // The split is at the first "?", so a later one stays part of the parameters.
    EXPECT_EQ(KxURLUtils::getUrlParamsString("http://h/p?a=1?b"), "a=1?b");
    // A "?" with nothing behind it gives empty parameters, while a URL without "?" gives no value
    // at all.
    EXPECT_EQ(KxURLUtils::getUrlParamsString("http://h/p?"), "");
    EXPECT_EQ(KxURLUtils::getUrlParamsString("http://h/p"), std::nullopt);
}

TEST(KxURLUtils, QueryStringFromDictionaryEncodesKeysAndValues) {
    json dict = {{"t", "x=y&z"}, {"n", 30}, {"b", true}, {"f", false}, {"k y", "v"}};
    std::string q = KxURLUtils::createQueryStringFromDict(dict);
    // The order is not defined: compare the parsed pairs.
    json back = KxURLUtils::dictionaryWithUrlQueryString(q);
    // All values come back as text: 30 as "30", true as "1", false as "0". The key "k y" was
    // encoded to "k%20y" and stays that way, because this parser decodes values but not keys.
    EXPECT_EQ(back, (json{{"t", "x=y&z"}, {"n", "30"}, {"b", "1"}, {"f", "0"}, {"k%20y", "v"}}));
    // The "=" and "&" inside the value must be encoded, or the parser would see extra separators
    // and drop or split the pair.
    EXPECT_NE(q.find("t=x%3Dy%26z"), std::string::npos);
    EXPECT_NE(q.find("n=30"), std::string::npos);
    EXPECT_NE(q.find("b=1"), std::string::npos);
    // A null value is treated like an empty dictionary.
    EXPECT_EQ(KxURLUtils::createQueryStringFromDict(json()), "");
    EXPECT_EQ(KxURLUtils::createQueryStringFromDict(json::object()), "");
    EXPECT_EQ(KxURLUtils::createQueryStringFromDict(json{{"a", "1"}}), "a=1");
}

TEST(KxURLUtils, UrlWithParameters) {
    json one = {{"a", "b c"}};
    EXPECT_EQ(KxURLUtils::urlStringWithParameters("http://h/p", one), "http://h/p?a=b%20c");
    // The URL already has a "?", so the new parameters are joined with "&".
    EXPECT_EQ(KxURLUtils::urlStringWithParameters("http://h/p?x=1", one), "http://h/p?x=1&a=b%20c");
    EXPECT_EQ(KxURLUtils::urlStringWithParameters("http://h/p", json::object()), "http://h/p?");
    // The separator is added even when there are no parameters to follow it.
    EXPECT_EQ(KxURLUtils::urlStringWithParameters("http://h/p?x=1", json::object()), "http://h/p?x=1&");
    EXPECT_EQ(KxURLUtils::urlStringWithParameters(std::nullopt, one), std::nullopt);
}

TEST(KxURLUtils, QueryDictionarySkipsPiecesThatAreNotOnePair) {
    // Here b has no "=", c has two and the value of d cannot be decoded, so all three are dropped.
    // Of the two values for a, the later one wins.
    EXPECT_EQ(KxURLUtils::dictionaryWithUrlQueryString("a=1&b&c=2=3&d=%ZZ&a=4"), (json{{"a", "4"}}));
    // Keys stay as written, values are decoded; an empty value is a pair.
    EXPECT_EQ(KxURLUtils::dictionaryWithUrlQueryString("k%20=v%20&e="), (json{{"k%20", "v "}, {"e", ""}}));
    EXPECT_EQ(KxURLUtils::dictionaryWithUrlQueryString(""), json::object());
}

// This parser reads form encoding: "+" is a space, keys are decoded too, and a piece is split at
// its first "=" only, so "a=b=c" gives "b=c" for a. A piece without "=" gets an empty value, empty
// pieces are skipped, and a pair is dropped when its key or value cannot be decoded.
TEST(KxQueryUtils, FormEncodedText) {
    struct Case {
        std::string in;
        json out;
    } cases[] = {
        {"k=a+b%21&flag", {{"k", "a b!"}, {"flag", ""}}},
        {"oauth_token=x%3Dy&oauth_secret=a=b=c", {{"oauth_token", "x=y"}, {"oauth_secret", "a=b=c"}}},
        {"&&a=1&&", {{"a", "1"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"bad=%ZZ&k%2Bx=ok", {{"k+x", "ok"}}},
        {"%ZZ=1", json::object()},
        {"", json::object()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KxQueryUtils::queryDictionaryFromFormEncodedString(c.in), c.out) << c.in;
    // "+" has to turn into a space before the escapes are decoded. In the other order the plus
    // sign from "%2B" would become a space as well.
    EXPECT_EQ(KxQueryUtils::stringByUnescapingFromURLQuery("a+b%2B"), "a b+");
    EXPECT_EQ(KxQueryUtils::stringByUnescapingFromURLQuery("%"), std::nullopt);
}

TEST(KxURLUtils, Sha1Texts) {
    EXPECT_EQ(KxURLUtils::sha1StringWithString(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(KxURLUtils::sha1StringWithString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(KxURLUtils::sha1StringWithData(std::string("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    for (const std::string& text : {std::string(), std::string("x"), std::string("\xC3\xA9t\xC3\xA9"), std::string(1000, 'z')}) {
        std::string s = KxURLUtils::sha1StringWithString(text);
        // SHA-1 gives 20 bytes, and two hex digits for each make 40 characters. Small digests must
        // keep their leading zeros to reach that length.
        ASSERT_EQ(s.size(), 40u);
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(KxURLUtils, FileSha1Check) {
    zbtest::TempDir dir;
    auto path = (dir.path() / "f").string();
    zbtest::writeFile(path, "abc");
    EXPECT_EQ(KxURLUtils::sha1StringForFile(path), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_TRUE(KxURLUtils::checkSHA1ForFile(path, "a9993e364706816aba3e25717850c26c9cd0d89d"));
    // The comparison is exact: upper-case hex does not match.
    EXPECT_FALSE(KxURLUtils::checkSHA1ForFile(path, "A9993E364706816ABA3E25717850C26C9CD0D89D"));
    auto missing = (dir.path() / "missing").string();
    EXPECT_EQ(KxURLUtils::sha1StringForFile(missing), std::nullopt);
    // This is the digest of empty content, so an unreadable file must not pass for an empty one.
    EXPECT_FALSE(KxURLUtils::checkSHA1ForFile(missing, "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST(NSData_KxHexAdditions, UpperCaseHex) {
    // The length is passed explicitly to the string. Byte 0a must print as "0A", with its leading
    // zero.
    EXPECT_EQ(NSData_KxHexAdditions::stringWithHexBytes(std::string("\x0a\xff", 2)), "0AFF");
    EXPECT_EQ(NSData_KxHexAdditions::stringWithHexBytes(std::vector<std::uint8_t>{0, 1, 0xab}), "0001AB");
    EXPECT_EQ(NSData_KxHexAdditions::stringWithHexBytes(std::string()), "");
}

// The id is the run of digits after "id" in a path component, or else the "id" query parameter;
// "id12a" is refused as a whole. The host and scheme decide only whether there is an id. The token
// comes from the "at" parameter even when the link is not a store link.
TEST(KxURLUtils, StoreIdentifiers) {
    const std::string web = std::string("https://") + KxURLUtils::kStoreWebHost;
    const std::string dl = std::string("http://") + KxURLUtils::kStoreDownloadHost;
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> id;
        std::optional<std::string> token;
    } cases[] = {
        {web + "/us/app/some-game/id123456789?mt=8&at=abc", "123456789", "abc"},
        {web + "/us/app/some-game/id12a?at=abc", std::nullopt, "abc"},
        {web + "/us/app/some-game/id123/", "123", std::nullopt},
        {web + "/us/app/some-game?id=42", "42", std::nullopt},
        {"https://eu." + std::string(KxURLUtils::kStoreWebHost) + "/app/id77", "77", std::nullopt},
        {dl + "/WebObjects/viewSoftware?id=555&at=t1", "555", "t1"},
        {dl + "/WebObjects/id9?x=1", std::nullopt, std::nullopt},  // the old host only reads "id"
        {web + "/app/id", std::nullopt, std::nullopt},              // empty id
        {"https://other.example/app/id123456789?at=abc", std::nullopt, "abc"},
        // The store host itself or a subdomain of it, never a host that only
        // ends with its name.
        {"https://evil" + std::string(KxURLUtils::kStoreWebHost) + "/app/id123?at=evil", std::nullopt, "evil"},
        {"https://evil-" + std::string(KxURLUtils::kStoreWebHost) + "/app/id123", std::nullopt, std::nullopt},
        {"http://evil" + std::string(KxURLUtils::kStoreDownloadHost) + "/x?id=555&at=t1", std::nullopt, "t1"},
        {"https://" + std::string(KxURLUtils::kStoreWebHost) + ".evil.example/app/id123", std::nullopt, std::nullopt},
        {"https://a.b." + std::string(KxURLUtils::kStoreWebHost) + "/app/id66", "66", std::nullopt},
        {"https://APPS.StoreFront.Example/app/id67", "67", std::nullopt},
        {"https://" + std::string(KxURLUtils::kStoreWebHost) + "./app/id68", "68", std::nullopt},
        // Only web links are store links.
        {"HTTP://" + std::string(KxURLUtils::kStoreWebHost) + "/app/id88", "88", std::nullopt},
        {"javascript://" + std::string(KxURLUtils::kStoreWebHost) + "/%0Aalert(1)//id88", std::nullopt, std::nullopt},
        {"file://" + std::string(KxURLUtils::kStoreWebHost) + "/app/id88", std::nullopt, std::nullopt},
        {"kxunknown://" + std::string(KxURLUtils::kStoreDownloadHost) + "/x?id=88&at=t", std::nullopt, "t"},
        {std::string(KxURLUtils::kStoreScheme) + "://" + KxURLUtils::kStoreWebHost + "/app/id88", std::nullopt,
         std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        // Starts with a value so that a link without "at" shows whether the call clears the token.
        std::optional<std::string> token = "stale";
        EXPECT_EQ(KxURLUtils::appStoreIdentifierFromUrl(c.url, &token), c.id);
        // For a missing URL only the id is checked, and what happens to the token is left open.
        if (c.url) {
            EXPECT_EQ(token, c.token);
        }
        // The token pointer is optional, and leaving it out must not change the id.
        EXPECT_EQ(KxURLUtils::appStoreIdentifierFromUrl(c.url, nullptr), c.id);
    }
}

}  // namespace
