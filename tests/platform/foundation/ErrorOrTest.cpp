/*
 * Checks ErrorOr, which holds either a value or an Error, and ZB_TRY, which unwraps a value or
 * returns the error from the enclosing function. A small reader of texts such as "2xmew" joins
 * three steps that can fail, and a table names the failure expected from each bad text. The later
 * tests cover the form without a value, move-only values, conversions and fallbacks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"

using foundation::Error;
using foundation::ErrorOr;

namespace {

// A small reader in three steps, each of which can fail, joined with ZB_TRY: "<count>x<word>".
ErrorOr<int> readCount(const std::string& text) {
    // Empty text must be refused separately, since a search for a character that is no digit finds
    // nothing in it either.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return Error{"Reader", 1, "not a count: \"" + text + "\""};
    return std::stoi(text);
}

ErrorOr<void> checkWord(const std::string& word) {
    if (word.empty()) return Error{"Reader", 2, "no word"};
    return {};
}

ErrorOr<std::vector<std::string>> readRepeat(const std::string& text) {
    // The first x divides the text, so the word may hold more of them: "2xaxb" gives "axb" twice.
    const auto x = text.find('x');
    if (x == std::string::npos) return Error{"Reader", 3, "no x"};
    // On failure this line leaves readRepeat with readCount's error. The count is thus judged
    // before the word, and "x", which lacks both, reports code 1 and not 2.
    const int count = ZB_TRY(readCount(text.substr(0, x)));
    const std::string word = text.substr(x + 1);
    ZB_TRY(checkWord(word));
    return std::vector<std::string>(static_cast<std::size_t>(count), word);
}

TEST(ErrorOr, TryPassesTheFirstFailureOnUnchangedOrGivesTheValue) {
    struct Case {
        const char* text;
        std::vector<std::string> value;
        // An empty list cannot mark a failure, because "0xmew" rightly gives one; the error's
        // domain decides instead.
        Error error;  // empty domain: a value is expected
    };
    const Case cases[] = {
        {"2xmew", {"mew", "mew"}, {}},
        {"0xmew", {}, {}},
        {"mew", {}, {"Reader", 3, "no x"}},
        {"ax", {}, {"Reader", 1, "not a count: \"a\""}},
        {"x", {}, {"Reader", 1, "not a count: \"\""}},
        {"3x", {}, {"Reader", 2, "no word"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = readRepeat(c.text);
        if (c.error.domain.empty()) {
            ASSERT_TRUE(result.hasValue()) << result.error().message;
            EXPECT_FALSE(result.isError());
            EXPECT_EQ(*result, c.value);
        } else {
            ASSERT_FALSE(result) << "a value where a failure was due";
            EXPECT_TRUE(result.isError());
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(ErrorOr, VoidFormIsSuccessUntilGivenAnError) {
    ErrorOr<void> done;
    EXPECT_TRUE(done.hasValue());
    // Written as a condition, it would leave open whether true means success or an error, so
    // callers have to ask hasValue() or isError().
    static_assert(!std::is_constructible_v<bool, ErrorOr<void>>, "the void form reads backwards as a bool");
    const ErrorOr<void> failed = Error{"Writer", 28, "No space left on device"};
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.error().message, "No space left on device");

    // ZB_TRY of the void form inside a function that returns no value either.
    auto twice = [](const std::string& word) -> ErrorOr<void> {
        ZB_TRY(checkWord(word));
        ZB_TRY(checkWord(word));
        return {};
    };
    EXPECT_TRUE(twice("mew").hasValue());
    EXPECT_EQ(twice("").error().code, 2);

    // Kept for later as an OptError: none on success, the same failure otherwise.
    EXPECT_EQ(errorOf(done), std::nullopt);
    ASSERT_TRUE(errorOf(failed).has_value());
    EXPECT_EQ(errorOf(failed)->code, 28);
}

TEST(ErrorOr, HoldsMoveOnlyValuesAndConvertibleOnes) {
    auto make = [](bool ok) -> ErrorOr<std::unique_ptr<int>> {
        if (!ok) return Error{"Maker", 1, "refused"};
        return std::make_unique<int>(7);
    };
    auto taken = [&](bool ok) -> ErrorOr<int> {
        // The unique_ptr cannot be copied, so this compiles only if ZB_TRY moves the value out.
        // The 7 inside then gives 8.
        auto p = ZB_TRY(make(ok));
        return *p + 1;
    };
    EXPECT_EQ(*taken(true), 8);
    EXPECT_EQ(taken(false).error().message, "refused");

    ErrorOr<std::string> fromLiteral = "mew";
    EXPECT_EQ(fromLiteral.value(), "mew");
    EXPECT_EQ(fromLiteral->size(), 3u);
    // Releasing hands the string itself over, so it comes after the other checks on fromLiteral.
    EXPECT_EQ(fromLiteral.releaseValue(), "mew");
    EXPECT_EQ(ErrorOr<std::string>(Error{"D", 1, "m"}).valueOr("fallback"), "fallback");
    EXPECT_EQ(ErrorOr<std::string>("kept").valueOr("fallback"), "kept");
    // A temporary hands its move-only value over.
    EXPECT_EQ(*make(true).valueOr(nullptr), 7);
    // The fallback here is null itself, so a refused make gives an empty pointer.
    EXPECT_EQ(make(false).valueOr(nullptr), nullptr);
}

}  // namespace
