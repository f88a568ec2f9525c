/*
 * Checks the typed getters that read values from JSON without throwing. A value of the wrong type
 * or a missing key gives an empty optional, while the array getter wraps a single value in an
 * array. The same rules are then tried on JSON given as text, where absent, empty and broken input
 * have to be told apart.
 */
#include <gtest/gtest.h>

#include "KxMarketing/Utils/KxJSONArrayExt.h"
#include "KxMarketing/Utils/NSArrayKxExtensions.h"

using nlohmann::json;

namespace {

// Holds one value of each JSON kind, so each getter meets both its own type and all the others.
const json kDict = json::parse(R"({
    "obj": {"a": 1}, "arr": [1, 2], "str": "text", "num": 30, "flt": 0.5,
    "yes": true, "no": false, "nul": null
})");

TEST(KxJSONArrayExt, GettersByType) {
    struct Row {
        const char* key;
        bool dict, string, number;
        // Empty only for a missing key. A null under an existing key counts as a value and comes
        // back as [null].
        std::optional<json> array;
    } rows[] = {
        //  key    dict   string number  array
        {"obj", true, false, false, json::parse(R"([{"a":1}])")},
        {"arr", false, false, false, json::parse("[1,2]")},
        {"str", false, true, false, json::parse(R"(["text"])")},
        {"num", false, false, true, json::parse("[30]")},
        {"flt", false, false, true, json::parse("[0.5]")},
        {"yes", false, false, true, json::parse("[true]")},
        {"no", false, false, true, json::parse("[false]")},
        {"nul", false, false, false, json::parse("[null]")},
        {"missing", false, false, false, std::nullopt},
    };
    // Every getter is tried on every key. Booleans count as numbers, so "yes" passes the number
    // getter and comes back as true, not as 1.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        auto d = KxJSONArrayExt::getDictionaryFromJSONDict(kDict, r.key);
        EXPECT_EQ(d.has_value(), r.dict);
        if (d) {
            EXPECT_EQ(*d, kDict[r.key]);
        }
        auto s = KxJSONArrayExt::getStringFromJSONDict(kDict, r.key);
        EXPECT_EQ(s.has_value(), r.string);
        if (s) {
            EXPECT_EQ(*s, kDict[r.key].get<std::string>());
        }
        auto n = KxJSONArrayExt::getNumberFromJSONDict(kDict, r.key);
        EXPECT_EQ(n.has_value(), r.number);
        if (n) {
            EXPECT_EQ(*n, kDict[r.key]);
        }
        EXPECT_EQ(KxJSONArrayExt::getArrayFromJSONDict(kDict, r.key), r.array);
    }
}

// Null, an array, text and a number have no keys to look up, so all four getters answer with
// nothing.
TEST(KxJSONArrayExt, NotAnObjectHasNoKeys) {
    for (const json& notDict : {json(), json::array({1}), json("str"), json(3)}) {
        EXPECT_FALSE(KxJSONArrayExt::getStringFromJSONDict(notDict, "a"));
        EXPECT_FALSE(KxJSONArrayExt::getArrayFromJSONDict(notDict, "a"));
        EXPECT_FALSE(KxJSONArrayExt::getDictionaryFromJSONDict(notDict, "a"));
        EXPECT_FALSE(KxJSONArrayExt::getNumberFromJSONDict(notDict, "a"));
    }
}

TEST(KxJSONArrayExt, ParsingFromText) {
    using O = std::optional<std::string>;
    EXPECT_EQ(KxJSONArrayExt::getDictionaryFromJSONStr(O(R"({"a":1})")), json::parse(R"({"a":1})"));
    // The outer value need not be an object: text holding an array comes back as that array.
    EXPECT_EQ(KxJSONArrayExt::getDictionaryFromJSONStr(O("[1]")), json::parse("[1]"));
    for (const O& none : {O(), O(""), O("null"), O("{broken")})
        EXPECT_EQ(KxJSONArrayExt::getDictionaryFromJSONStr(none), std::nullopt) << none.value_or("(none)");

    // Absent, empty and null text give an empty array, whereas broken text or a missing key gives
    // nothing, so a caller can tell the cases apart.
    for (const O& empty : {O(), O(""), O("null")})
        EXPECT_EQ(KxJSONArrayExt::getArrayFromJSONDictStr(empty, "k"), json::array());
    EXPECT_EQ(KxJSONArrayExt::getArrayFromJSONDictStr(O(R"({"k":[1,2]})"), "k"), json::parse("[1,2]"));
    // A single value is wrapped here too, so "v" becomes ["v"].
    EXPECT_EQ(KxJSONArrayExt::getArrayFromJSONDictStr(O(R"({"k":"v"})"), "k"), json::parse(R"(["v"])"));
    EXPECT_EQ(KxJSONArrayExt::getArrayFromJSONDictStr(O(R"({"k":1})"), "other"), std::nullopt);
    EXPECT_EQ(KxJSONArrayExt::getArrayFromJSONDictStr(O("{broken"), "k"), std::nullopt);
}

// Only text is returned. A number, a null, an index past the end (3 in an array of 3) and a value
// that is no array all give nothing.
TEST(NSArrayKxExtensions, StringAtIndex) {
    json arr = json::parse(R"(["a", 1, null])");
    EXPECT_EQ(NSArrayKxExtensions::NSStringAtIndex(arr, 0), "a");
    EXPECT_EQ(NSArrayKxExtensions::NSStringAtIndex(arr, 1), std::nullopt);
    EXPECT_EQ(NSArrayKxExtensions::NSStringAtIndex(arr, 2), std::nullopt);
    EXPECT_EQ(NSArrayKxExtensions::NSStringAtIndex(arr, 3), std::nullopt);
    EXPECT_EQ(NSArrayKxExtensions::NSStringAtIndex(json("a"), 0), std::nullopt);
}

}  // namespace
