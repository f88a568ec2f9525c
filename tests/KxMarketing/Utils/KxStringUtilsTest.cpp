/*
 * Checks trimming, the test for visible text and case-insensitive comparison on UTF-8 strings,
 * including Unicode white space and accented letters.
 */
#include <gtest/gtest.h>

#include "KxMarketing/Utils/KxStringUtils.h"

TEST(KxStringUtils, TrimAndHasText) {
    struct Case {
        std::string in, trimmed;
    };
    const Case cases[] = {
        {"  hello \n", "hello"},
        {"\t\r\n", ""},
        {"", ""},
        {"a b", "a b"},
        {"\xC2\xA0nbsp\xE2\x80\xA8", "nbsp"},      // no-break space, line separator
        {"\xE3\x80\x80" "ideo", "ideo"},           // ideographic space
        {" caf\xC3\xA9 ", "caf\xC3\xA9"},
        {" \xFF ", "\xFF"},                         // a stray byte is not white space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KxStringUtils::trim(c.in), c.trimmed) << c.in;
        // Text counts as present exactly when something is left after trimming, so "\t\r\n" has
        // none.
        EXPECT_EQ(KxStringUtils::hasText(c.in), !c.trimmed.empty()) << c.in;
    }
    EXPECT_FALSE(KxStringUtils::hasText(std::optional<std::string>()));
    EXPECT_TRUE(KxStringUtils::hasText(std::optional<std::string>("Video")));
}

TEST(KxStringUtils, EqualIgnoringCase) {
    EXPECT_TRUE(KxStringUtils::isEqualToStringIgnoreCase("Hello", "hELLO"));
    EXPECT_TRUE(KxStringUtils::isEqualToStringIgnoreCase("", ""));
    // É is C3 89 and é is C3 A9, so folding only the ASCII letters would leave these two strings
    // different.
    EXPECT_TRUE(KxStringUtils::isEqualToStringIgnoreCase("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));  // Été / éTÉ
    EXPECT_FALSE(KxStringUtils::isEqualToStringIgnoreCase("Hello", "Hello!"));
    EXPECT_FALSE(KxStringUtils::isEqualToStringIgnoreCase("abc", "abd"));
}
