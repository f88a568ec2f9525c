#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Context.h"
#include "platform/net/ExternalURL.h"
#include "support/OutsideLinks.h"

// The one rule for links named by a server: http, https
// and mailto leave the app, the store's scheme only where a caller names it,
// everything else is dropped and logged without its query.

using net::ExternalURL;
using Strings = std::vector<std::string>;

namespace {

class ExternalURLLinkTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::Context::current().provide(ExternalURL::handler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        }));
    }
    Strings opened;
};

TEST_F(ExternalURLLinkTest, OnlyWebAndMailLinksLeaveTheAppAndTheStoreSchemeWhereNamed) {
    zbtest::OutsideLinkLog log;
    for (const auto& c : zbtest::outsideLinkCases()) {
        SCOPED_TRACE(c.kind + ": " + c.url);
        opened.clear();
        log.clear();
        EXPECT_EQ(ExternalURL::isOutsideLink(c.url), c.opens);
        EXPECT_EQ(ExternalURL::openLink(c.url, "Test"), c.opens);
        EXPECT_EQ(opened, c.opens ? Strings{c.url} : Strings{});
        if (c.opens) {
            EXPECT_TRUE(log.dropped().empty());
        } else {
            ASSERT_EQ(log.dropped().size(), 1u);
            EXPECT_EQ(log.dropped()[0].rfind("Test: a link of scheme \"", 0), 0u) << log.dropped()[0];
        }
        EXPECT_FALSE(log.leaksToken()) << "the query may carry tokens";

        // A caller that names the store's scheme lets that one through too.
        const bool store = c.kind == "the store's scheme";
        opened.clear();
        EXPECT_EQ(ExternalURL::openLink(c.url, "Rate", {"itms-apps"}), c.opens || store);
        EXPECT_EQ(opened.size(), c.opens || store ? 1u : 0u);
    }
}

TEST_F(ExternalURLLinkTest, MalformedLinksAreDroppedWhateverTheirScheme) {
    zbtest::OutsideLinkLog log;
    const Strings bad = {
        "",
        "http:",
        " https://promo.example/",      // a blank before the scheme
        "java\tscript:alert(1)",        // a control character inside the scheme
        "https://promo.example/a b",    // a blank inside
        "https://promo.example/\n",     // a line break would split opened-urls.txt
        "https://[::1/",                // an authority that does not parse
        "1http://promo.example/",       // a scheme starts with a letter
        "//promo.example/no-scheme",
    };
    for (const auto& url : bad) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(ExternalURL::isOutsideLink(url));
        EXPECT_FALSE(ExternalURL::openLink(url, "Test"));
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log.dropped().size(), bad.size());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(ExternalURLLinkTest, AMailLinkReachesTheMailClientWithOnlyTheHeadersOfAMail) {
    struct Case {
        std::string url;
        std::string opened;
        std::string droppedNames;  // as the log line names them ("" none dropped)
    };
    const std::vector<Case> cases = {
        {"mailto:a@b.example?subject=Hi%20there&body=Line%0A2", "mailto:a@b.example?subject=Hi%20there&body=Line%0A2",
         ""},
        {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example", "\"attach\""},
        {"mailto:a@b.example?subject=s&attachment=%2Fetc%2Fpasswd&body=b",
         "mailto:a@b.example?subject=s&body=b", "\"attachment\""},
        // Names in any case and escaped are still the names a client reads.
        {"MAILTO:a@b.example?ATTACH=/etc/passwd&%61ttach=/etc/shadow&Cc=c@d.example",
         "MAILTO:a@b.example?cc=c%40d.example", "\"attach\", \"attach\""},
        {"mailto:?to=a@b.example&from=x@y.example&bcc=e@f.example", "mailto:?to=a%40b.example&bcc=e%40f.example",
         "\"from\""},
        // A value cannot smuggle a header past the split: what separates
        // headers is escaped in it.
        {"mailto:a@b.example?subject=x%26attach%3D%2Fetc%2Fpasswd",
         "mailto:a@b.example?subject=x%26attach%3D%2Fetc%2Fpasswd", ""},
        {"mailto:a@b.example?subject=x?attach=/etc/passwd", "mailto:a@b.example?subject=x%3Fattach%3D%2Fetc%2Fpasswd",
         ""},
        {"mailto:a@b.example?subject=x;attach=/etc/passwd#attach=/etc/passwd",
         "mailto:a@b.example?subject=x%3Battach%3D%2Fetc%2Fpasswd%23attach%3D%2Fetc%2Fpasswd", ""},
        {"mailto:a@b.example%3Fattach=/etc/passwd", "mailto:a@b.example%3Fattach%3D%2Fetc%2Fpasswd", ""},
        {"mailto:cat+x@example.com", "mailto:cat+x@example.com", ""},
    };
    zbtest::OutsideLinkLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        log.clear();
        EXPECT_TRUE(ExternalURL::openLink(c.url, "Test"));
        EXPECT_EQ(opened, Strings{c.opened});
        if (c.droppedNames.empty()) {
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        } else {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(c.droppedNames), std::string::npos) << log.lines()[0];
            EXPECT_EQ(log.lines()[0].find("passwd"), std::string::npos) << "names, never values: " << log.lines()[0];
        }
    }
}

TEST_F(ExternalURLLinkTest, TheLogShowsALinkWithoutItsSecrets) {
    struct Case {
        std::string url;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"https://promo.example/a/b?token=1#frag", "https://promo.example/a/b"},
        {"javascript:alert(1)#x?y", "javascript:alert(1)"},
        {"ftp://user:pass@files.example/f?x", "ftp://files.example/f"},
        {"kxapp://user@host", "kxapp://host"},
        {"mailto:cat@example.com?subject=a", "mailto:cat@example.com"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"a\x01" "b:c\x7f", "a?b:c?"},
        {"data:" + std::string(200, 'A'), "data:" + std::string(115, 'A') + "..."},
        // The cut does not fall inside a character.
        {"data:" + std::string(114, 'A') + "\xc3\xa9", "data:" + std::string(114, 'A') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ExternalURL::loggable(c.url), c.logged);
    }
}

}  // namespace
