/*
 * Checks the property list reader and writer through files on disk and through text parsed
 * directly. Failures come back as an Error with a code, not as an exception: writeFile returns it,
 * and readFile fills the one passed in. Values are compared as JSON, with extra checks where JSON
 * equality is too loose.
 */
#include <gtest/gtest.h>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestSupport.h"

using foundation::Error;
using foundation::PropertyList;
using nlohmann::json;

namespace {

// Holds values that a careless writer would change. 9007199254740993 is 2^53 + 1, which a double
// would round to 9007199254740992; 2.0 could come back as an integer; and the text has characters
// that XML must escape.
json sample() {
    return json{
        {"text", "caf\xC3\xA9 <&> \"quoted\""},
        {"int", 42},
        {"negative", -7},
        {"big", 9007199254740993LL},
        {"real", 0.1},
        {"whole real", 2.0},
        {"yes", true},
        {"no", false},
        {"data", json::binary({0x00, 0xFF, 0x10, 0x3C})},
        {"empty data", json::binary({})},
        {"list", json::array({1, "two", json::array({3.5}), json::object()})},
        {"dict", {{"nested", {{"deeper", "value"}}}}},
        {"", "empty key"},
    };
}

}  // namespace

TEST(PropertyList, RoundTripKeepsEveryType) {
    auto path = foundation::AppHome::documents() / "roundtrip.plist";
    // The result is an optional error, so false means that the write succeeded.
    ASSERT_FALSE(PropertyList::writeFile(sample(), path));

    Error error;
    auto back = PropertyList::readFile(path, &error);
    ASSERT_TRUE(back) << error.message;
    EXPECT_EQ(*back, sample());
    // JSON equality compares numbers by value, so 42 and 42.0 would pass the check above. The
    // kinds have to be tested separately.
    EXPECT_TRUE((*back)["int"].is_number_integer());
    EXPECT_TRUE((*back)["whole real"].is_number_float());
    EXPECT_TRUE((*back)["data"].is_binary());

    std::string xml = zbtest::readFile(path);
    EXPECT_NE(xml.find("<?xml"), std::string::npos);
    EXPECT_NE(xml.find("<key>int</key>"), std::string::npos);
}

TEST(PropertyList, ReadsDatesAsSecondsSince1970) {
    auto value = PropertyList::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\"><dict><key>when</key><date>2020-01-01T00:00:00Z</date></dict></plist>");
    ASSERT_TRUE(value);
    // 1 January 2020 is 18262 days after the start of 1970, and 18262 * 86400 = 1577836800.
    EXPECT_DOUBLE_EQ((*value)["when"].get<double>(), 1577836800.0);
}

TEST(PropertyList, BrokenOrMissingFilesGiveAnError) {
    struct Case {
        const char* name;
        std::string content;
    };
    // Content of the wrong kind and content that breaks off share one code, kMalformed; a file
    // that is not there has its own. The length 26 takes in the closing zero byte of the literal.
    const Case cases[] = {
        {"empty", ""},
        {"short", "<pl"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x"},
        {"garbage", std::string("\x01\x02\x03 not a plist at all \xFF\xFE", 26)},
        {"json", "{\"a\": 1, \"b\": [1, 2]}"},
        {"binary header only", "bplist00\x01\x02\x03"},
    };
    for (const auto& c : cases) {
        auto path = foundation::AppHome::documents() / (std::string(c.name) + ".plist");
        zbtest::writeFile(path, c.content);
        Error error;
        auto value = PropertyList::readFile(path, &error);
        EXPECT_FALSE(value) << c.name;
        EXPECT_EQ(error.domain, PropertyList::kErrorDomain) << c.name;
        EXPECT_EQ(error.code, PropertyList::kMalformed) << c.name;
    }

    Error error;
    EXPECT_FALSE(PropertyList::readFile(foundation::AppHome::documents() / "nothing.plist", &error));
    EXPECT_EQ(error.code, PropertyList::kMissingFile);
    // The error argument can be left out when the caller needs no reason.
    EXPECT_FALSE(PropertyList::readFile(foundation::AppHome::documents()));  // a folder
}

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm) {
    auto path = foundation::AppHome::documents() / "kept.plist";
    ASSERT_FALSE(PropertyList::writeFile(json{{"a", 1}}, path));

    // One bad value makes the whole document unfit, even inside a list. 18446744073709551615 is
    // 2^64 - 1, beyond a signed 64-bit integer. The control character literal is split because "b"
    // would otherwise be read as part of the hex escape.
    const json refused[] = {
        json{{"a", nullptr}},
        json::array({1, nullptr}),
        json{{"bad", std::string("\xC3\x28")}},       // invalid UTF-8
        json{{"ctl", std::string("a\x01" "b")}},      // control character
        json{{"huge", 18446744073709551615ULL}},
        json{{"nan", std::nan("")}},
    };
    for (const auto& v : refused) {
        // dump() throws on invalid UTF-8 by default, so the failure message asks for replacement
        // characters.
        EXPECT_FALSE(PropertyList::isPropertyList(v)) << v.dump(-1, ' ', false, json::error_handler_t::replace);
        auto err = PropertyList::writeFile(v, path);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, PropertyList::kNotPropertyList);
    }
    // The earlier content is untouched.
    EXPECT_EQ(*PropertyList::readFile(path), (json{{"a", 1}}));
}

TEST(PropertyList, WriteIntoMissingFolderFailsCleanly) {
    // The writer does not create missing parent folders; a caller has to do that first.
    auto err = PropertyList::writeFile(json{{"a", 1}}, foundation::AppHome::documents() / "no" / "such" / "x.plist");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, PropertyList::kWriteFailed);
}
