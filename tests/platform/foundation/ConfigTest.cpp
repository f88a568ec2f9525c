/*
 * Exercises the shared Config: how it picks its file, what a failed load leaves behind, how deeply
 * a file may nest, and how values are looked up by JSON pointer. The tests all work on the one
 * object from Config::shared(), so they set or clear its contents before relying on them. Unlike a
 * failed Bundle load, a failed loadFile empties what was held before.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Config.h"
#include "support/TestSupport.h"

using foundation::Config;

namespace {

TEST(Config, FileFromArgumentsThenEnvironmentThenNone) {
    zbtest::TempDir dir;
    auto a = dir.path() / "a.json";
    auto b = dir.path() / "b.json";
    zbtest::writeFile(a, R"({"rest": {"primaryHost": "127.0.0.1:1"}})");
    zbtest::writeFile(b, R"({"rest": {"primaryHost": "127.0.0.1:2"}})");
    ::setenv(Config::kEnvironmentVariable, b.c_str(), 1);
    auto& c = Config::shared();
    std::string as = a.string();
    const char* args[] = {"zibbo", "--headless", "--config", as.c_str()};
    // The environment variable names b.json at this moment, so reading port 1 proves that the
    // argument wins.
    EXPECT_TRUE(c.loadFromArguments(4, args).hasValue());
    EXPECT_EQ(c.string("/rest/primaryHost"), "127.0.0.1:1");
    EXPECT_EQ(c.source(), a);
    const char* none[] = {"zibbo"};
    EXPECT_TRUE(c.loadFromArguments(1, none).hasValue());
    EXPECT_EQ(c.string("/rest/primaryHost"), "127.0.0.1:2");
    ::unsetenv(Config::kEnvironmentVariable);
    c.clear();
    // With neither an argument nor the variable there is no file to load, which counts as success.
    EXPECT_TRUE(c.loadFromArguments(1, none).hasValue());
    EXPECT_EQ(c.value("/rest/primaryHost"), nullptr);
}

TEST(Config, BrokenOrMissingFileIsAnErrorAndLeavesNothing) {
    zbtest::TempDir dir;
    auto& c = Config::shared();
    // Filled first, so that the empty object afterwards shows that the failed load dropped the old
    // values.
    c.set({{"k", "v"}});
    zbtest::writeFile(dir.path() / "bad.json", "{nope");
    EXPECT_TRUE(c.loadFile(dir.path() / "bad.json").isError());
    EXPECT_EQ(c.all(), nlohmann::json::object());
    c.set({{"k", "v"}});
    EXPECT_TRUE(c.loadFile(dir.path() / "missing.json").isError());
    EXPECT_EQ(c.all(), nlohmann::json::object());
    // The option is the last argument, with no path after it.
    const char* dangling[] = {"zibbo", "--config"};
    EXPECT_TRUE(c.loadFromArguments(2, dangling).isError());
}

// A file whose "/rest/primaryHost" is arrays nested so that the whole text
// has `levels` levels (the root object is the first).
std::string nestedConfig(int levels) {
    // The root object and the "rest" object take the first two levels, so 5 levels mean three
    // arrays, [[[]]]. levels must be at least 2, since a negative count would turn into a huge
    // string length.
    const int arrays = levels - 2;
    return R"({"rest": {"primaryHost": )" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
}

TEST(Config, AFileNestedTooDeeplyIsAnErrorAndLeavesNothing) {
    zbtest::TempDir dir;
    auto& c = Config::shared();
    struct Case {
        int levels;
        bool loads;
    };
    // The deepest file allowed, one level more, and a depth far beyond the limit, which must end
    // in the same error and not in an exhausted stack.
    for (auto [levels, loads] : {Case{Config::kMaxDepth, true}, Case{Config::kMaxDepth + 1, false},
                                 Case{100000, false}}) {
        SCOPED_TRACE(levels);
        c.set({{"k", "v"}});
        const auto file = dir.path() / "deep.json";
        zbtest::writeFile(file, nestedConfig(levels));
        auto loaded = c.loadFile(file);
        EXPECT_EQ(loaded.isError(), !loads);
        if (loads) {
            EXPECT_TRUE(c.value("/rest/primaryHost").is_array());
            continue;
        }
        ASSERT_TRUE(loaded.isError());
        EXPECT_EQ(loaded.error().domain, Config::kErrorDomain);
        EXPECT_NE(loaded.error().message.find("nests deeper than 64 levels"), std::string::npos)
            << loaded.error().message;
        EXPECT_EQ(c.all(), nlohmann::json::object());
        EXPECT_EQ(c.value("/rest/primaryHost"), nullptr);
    }
    c.clear();
}

TEST(Config, ValuesByPointer) {
    auto& c = Config::shared();
    c.clear();
    c.setValue("/rest/fallbackHost", "127.0.0.1:9");
    c.setValue("/keys/empty", "");
    EXPECT_EQ(c.string("/rest/fallbackHost"), "127.0.0.1:9");
    // An empty string is stored but read as no value, so callers of string() need not test for
    // emptiness themselves.
    EXPECT_EQ(c.string("/keys/empty"), std::nullopt);
    EXPECT_EQ(c.value("/missing/deeper"), nullptr);
    // A JSON pointer that is not empty must begin with a slash. A malformed one gives null, just
    // like a path that leads nowhere.
    EXPECT_EQ(c.value("bad pointer"), nullptr);
    c.clear();
}

TEST(Config, ShippedExampleNamesOnlyLoopbackHosts) {
    auto& c = Config::shared();
    ASSERT_TRUE(c.loadFile(zbtest::sourceDir() / "config" / "example.json").hasValue());
    for (const char* key : {"/rest/primaryHost", "/rest/fallbackHost", "/rest/developmentHost"}) {
        auto host = c.string(key);
        ASSERT_TRUE(host) << key;
        // rfind with position 0 matches at the start of the text or not at all, so this is a
        // prefix test that leaves room for a port.
        EXPECT_EQ(host->rfind("127.0.0.1", 0), 0u) << *host;
    }
    c.clear();
}

}  // namespace
