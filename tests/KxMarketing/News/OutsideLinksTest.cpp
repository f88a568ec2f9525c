// Links named by a server leave the app only by the one rule: http, https
// and mailto; everything else is dropped and logged without its query. One
// table over the news paths that open such links, and one over the HTML news
// screen's store links, whose detection must look at the scheme.
#include <functional>

#include "KxMarketing/News/KxUpdateAppBanner.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "support/NewsFixture.h"
#include "support/OutsideLinks.h"

using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

class OutsideLinksTest : public zbtest::NewsTest {
protected:
    void pressYesOnTheAlert() {
        ASSERT_TRUE(news().checkIfInAppNewsAlertToShow());
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        alert->pressButton(1);
        foundation::RunLoop::main().runFor(0.5);
    }
    std::shared_ptr<KxHTMLNewsViewController> readyScreen() {
        news().loadHTMLNewsWithNewsItem(KxNewsItem::newsItemWithDictionary(pageItem("100")));
        auto screen = news().newsHTMLView();
        EXPECT_TRUE(screen && runUntil([&] { return screen->isReadyToDisplay(); }));
        return screen;
    }
};

TEST_F(OutsideLinksTest, TheNewsPathsOpenOnlyWebAndMailLinks) {
    struct Path {
        const char* name;
        const char* tag;  // keeps the links of one path apart from another's
        std::function<void(const std::string& url)> open;
    };
    int alerts = 0;
    const std::vector<Path> paths = {
        {"a news item's action link", "item",
         [&](const std::string& url) {
             json item = pageItem("100");
             item["url"] = url;
             EXPECT_TRUE(news().openNewsUrl(KxNewsItem::newsItemWithDictionary(item), *mainScreen));
         }},
        {"the news alert's link on YES", "alert",
         [&](const std::string& url) {
             grid->setInAppNewsAlertText(std::string("New game!"));
             grid->setInAppNewsAlertURL(url);
             grid->setInAppNewsAlertClickURL(std::nullopt);
             pressYesOnTheAlert();
         }},
        {"the news alert's click link on YES", "click",
         [&](const std::string& url) {
             grid->setInAppNewsAlertText(std::string("New game!"));
             grid->setInAppNewsAlertURL("http://promo.example/alert/" + std::to_string(++alerts));
             grid->setInAppNewsAlertClickURL(url);
             pressYesOnTheAlert();
         }},
        {"the update banner's link", "update",
         [&](const std::string& url) {
             grid->setUpdateUrl(url);
             KxUpdateAppBanner::resetUpdateBannerShown();
             ASSERT_TRUE(KxUpdateAppBanner::showUpdateBannerOnView(*mainScreen->view(), false, 50, 0.2));
             ASSERT_TRUE(KxUpdateAppBanner::getUpdateBannerView());
             KxUpdateAppBanner::getUpdateBannerView()->getIt();
         }},
    };
    zbtest::OutsideLinkLog log;
    for (const auto& path : paths) {
        for (const auto& c : zbtest::outsideLinkCases(path.tag)) {
            SCOPED_TRACE(std::string(path.name) + ", " + c.kind + ": " + c.url);
            opened->clear();
            log.clear();
            path.open(c.url);
            EXPECT_EQ(*opened, c.opens ? Strings{c.url} : Strings{});
            EXPECT_EQ(log.dropped().size(), c.opens ? 0u : 1u) << "a dropped link is logged";
            EXPECT_FALSE(log.leaksToken()) << "without its query";
        }
    }
    KxUpdateAppBanner::resetUpdateBannerShown();
}

// A link on the store's host is a store link only as a web link: any other
// scheme neither opens the store sheet nor leaves the app when the store
// does not answer (here: no store is configured, so the lookup fails at once
// and the time-out handling runs).
TEST_F(OutsideLinksTest, StoreLinksAreWebLinksOnTheStoresHost) {
    zbtest::OutsideLinkLog log;
    const std::string tail =
        std::string("://") + KxURLUtils::kStoreWebHost + "/app/id12345?t=" + zbtest::kOutsideLinkToken;
    struct Case {
        std::string scheme;
        bool storeLink;
    };
    const std::vector<Case> cases = {
        {"http", true}, {"HTTPS", true}, {"javascript", false}, {"vbscript", false},  {"file", false},
        {"data", false}, {"ftp", false},  {"kxunknown", false},  {"itms-apps", false},
    };
    for (const auto& c : cases) {
        const std::string link = c.scheme + tail;
        SCOPED_TRACE(link);
        std::optional<std::string> token;
        EXPECT_EQ(KxURLUtils::appStoreIdentifierFromUrl(link, &token).has_value(), c.storeLink);

        opened->clear();
        log.clear();
        auto screen = readyScreen();
        ASSERT_TRUE(screen);
        net::URLRequest click;
        click.url = link;
        EXPECT_FALSE(screen->shouldStartLoad(*screen->htmlWebView(), click, web::NavigationType::LinkClicked));
        EXPECT_EQ(screen->appStoreView() != nullptr, c.storeLink) << "a store link tries the sheet first";
        foundation::RunLoop::main().runFor(0.5);
        EXPECT_EQ(*opened, c.storeLink ? Strings{link} : Strings{});
        EXPECT_TRUE(screen->didCloseView());
        EXPECT_FALSE(screen->appStoreView());
        EXPECT_EQ(log.dropped().size(), c.storeLink ? 0u : 1u);
        EXPECT_FALSE(log.leaksToken());
    }
}

}  // namespace
