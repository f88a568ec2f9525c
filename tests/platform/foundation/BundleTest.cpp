/*
 * Checks the values Bundle::main() takes from the shipped manifest, and then what load does with
 * good and bad property lists. A load that succeeds replaces the values; one that fails reports an
 * error with a message and leaves the values of the last good load.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

using foundation::Bundle;

namespace {

// The identity comes from the app's manifest resource, not from the platform.
TEST(Bundle, IdentityIsTheShippedManifests) {
    auto& bundle = Bundle::main();
    EXPECT_EQ(bundle.identifier(), "com.vandrel.zibbo");
    EXPECT_EQ(bundle.version(), "1.0");
    EXPECT_EQ(bundle.urlSchemes(), std::vector<std::string>{"kxzibbo"});
    // The app's own id is its URL scheme when the manifest gives one, else the identifier, as the
    // next test shows.
    EXPECT_EQ(bundle.ownAppId(), "kxzibbo");
}

TEST(Bundle, LoadReplacesTheValuesOrKeepsThemAndSaysWhy) {
    auto& bundle = Bundle::main();
    // Bundle::main() is shared with the other tests, so its values are kept here and put back by
    // setInfo at the end.
    const auto original = bundle.info();
    zbtest::TempDir dir;
    auto other = dir.path() / "Other.plist";
    zbtest::writeFile(other, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.other</string>
<key>CFBundleVersion</key><string>7.2</string>
</dict></plist>)");
    ASSERT_TRUE(bundle.load(other).hasValue());
    EXPECT_EQ(bundle.identifier(), "com.example.other");
    EXPECT_EQ(bundle.version(), "7.2");
    EXPECT_EQ(bundle.ownAppId(), "com.example.other") << "no URL types: the identifier";

    auto list = dir.path() / "List.plist";
    // Well-formed, but its root is an array where load needs a dictionary.
    zbtest::writeFile(list, R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array/></plist>)");
    auto broken = dir.path() / "Broken.plist";
    zbtest::writeFile(broken, "<plist");
    for (const auto& file : {dir.path() / "Missing.plist", broken, list}) {
        auto loaded = bundle.load(file);
        ASSERT_TRUE(loaded.isError()) << file;
        EXPECT_FALSE(loaded.error().message.empty()) << file;
        EXPECT_EQ(bundle.identifier(), "com.example.other") << file;
    }
    bundle.setInfo(original);
}

}  // namespace
