/*
 * Pins down when a JSON value or a text counts as an integer of a given width. The first test
 * feeds one value to three integer types, since the same number may fit one and not another. The
 * second reads leading integers out of text, directly and through a JSON string. A refusal is an
 * empty optional, so it can't be mistaken for a real 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/JsonNumber.h"

using foundation::JsonNumber;
using nlohmann::json;

namespace {

TEST(JsonNumber, OnlyAWholeNumberThatFitsIsAnInteger) {
    using I32 = std::optional<std::int32_t>;
    using I64 = std::optional<std::int64_t>;
    using U64 = std::optional<std::uint64_t>;
    struct Case {
        json value;
        I32 asInt32;
        I64 asInt64;
        U64 asUint64;
    };
    // The doubles sit on the range edges. 2147483648.0 is 2^31, one past the int32 maximum, while
    // its negative is exactly the minimum and fits. 2^63 fits only uint64, and 2^64 fits none. The
    // uint64 maximum has to be an integer literal value, because as a double it would round up to
    // 2^64.
    const Case cases[] = {
        {json(3600), 3600, 3600, 3600u},
        {json(3600.0), 3600, 3600, 3600u},
        {json(-5), -5, -5, std::nullopt},
        {json(-0.0), 0, 0, 0u},
        {json(3600.5), std::nullopt, std::nullopt, std::nullopt},
        {json(1e300), std::nullopt, std::nullopt, std::nullopt},
        {json(-1e300), std::nullopt, std::nullopt, std::nullopt},
        {json(std::numeric_limits<double>::infinity()), std::nullopt, std::nullopt, std::nullopt},
        {json(std::numeric_limits<double>::quiet_NaN()), std::nullopt, std::nullopt, std::nullopt},
        {json(2147483648.0), std::nullopt, 2147483648LL, 2147483648u},
        {json(-2147483648.0), std::numeric_limits<std::int32_t>::min(), -2147483648LL, std::nullopt},
        {json(9223372036854775808.0), std::nullopt, std::nullopt, 9223372036854775808u},
        {json(-9223372036854775808.0), std::nullopt, std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {json(std::numeric_limits<std::uint64_t>::max()), std::nullopt, std::nullopt,
         std::numeric_limits<std::uint64_t>::max()},
        {json(18446744073709551616.0), std::nullopt, std::nullopt, std::nullopt},
        {json("12"), std::nullopt, std::nullopt, std::nullopt},
        {json(true), std::nullopt, std::nullopt, std::nullopt},
        {json(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // JSON has no infinity or NaN, so dump() prints those rows as null, just like the row for
        // json().
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(JsonNumber::integer<std::int32_t>(c.value), c.asInt32);
        EXPECT_EQ(JsonNumber::integer<std::int64_t>(c.value), c.asInt64);
        EXPECT_EQ(JsonNumber::integer<std::uint64_t>(c.value), c.asUint64);
    }
}

TEST(JsonNumber, ATextGivesTheIntegerItBeginsWith) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Leading space and a sign are accepted and trailing text is ignored, so "42 s" gives 42. A
    // space after the sign, as in "- 5", leaves no number, and an overflowing text gives nothing
    // rather than a clamped value.
    for (const auto& c : {Case{"3600", 3600}, Case{" -5", -5}, Case{"+7", 7}, Case{"42 s", 42}, Case{"", std::nullopt},
                          Case{"soon", std::nullopt}, Case{"- 5", std::nullopt}, Case{"2147483648", std::nullopt},
                          Case{"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonNumber::integerInText<std::int32_t>(c.text), c.value);
        EXPECT_EQ(JsonNumber::integerOrText<std::int32_t>(json(c.text)), c.value);
    }
}

}  // namespace
