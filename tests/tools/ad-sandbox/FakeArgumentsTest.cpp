// The command lines of the fakes of outside services run by hand
// (zibbo-fake-youtube, zibbo-fake-facebook-renren, zibbo-fake-accounts),
// which serve beside the ad sandbox: a word that is neither the fake's
// option nor a port is refused, never taken for a port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeServiceSupport.h"

namespace {

TEST(FakeArguments, APortTheOptionOrHelpAndNothingElse) {
    struct Case {
        std::vector<std::string> args;
        int port;            // when taken
        bool flagSet;
        bool help;
        const char* refused;  // why, when refused
    };
    const Case cases[] = {
        {{}, 8406, false, false, nullptr},
        {{"8500"}, 8500, false, false, nullptr},
        {{"--approve", "65535"}, 65535, true, false, nullptr},
        {{"--help"}, 8406, false, true, nullptr},
        {{"8500", "-h"}, 8500, false, true, nullptr},
        {{"--aprove"}, 0, false, false, "unknown option --aprove"},
        {{"--help", "--aprove"}, 0, false, false, "unknown option --aprove"},
        {{"approve"}, 0, false, false, "approve is neither --approve nor a port (a number from 1 to 65535)"},
        {{"80x"}, 0, false, false, "80x is neither --approve nor a port"},
        {{"0"}, 0, false, false, "port 0 is not from 1 to 65535"},
        {{"65536"}, 0, false, false, "port 65536 is not from 1 to 65535"},
        {{"123456"}, 0, false, false, "123456 is neither --approve nor a port"},
        {{"8500", "8501"}, 0, false, false, "a second port 8501"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE("arguments:" + line);
        const auto read = zbtest::handRunArguments(c.args, 8406, "--approve");
        if (c.refused) {
            ASSERT_TRUE(read.isError());
            EXPECT_EQ(read.error().message.rfind(c.refused, 0), 0u) << read.error().message;
            continue;
        }
        ASSERT_TRUE(read.hasValue()) << read.error().message;
        EXPECT_EQ(read.value().port, c.port);
        EXPECT_EQ(read.value().flagSet, c.flagSet);
        EXPECT_EQ(read.value().help, c.help);
    }
}

}  // namespace
