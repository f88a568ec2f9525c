// Opening a sister app, or following its download link.
#include <gtest/gtest.h>

#include "Classes/promo/KxOpenAppHelper.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/InstalledApps.h"

namespace {

// Each test starts with a recording handler for outside links and a loopback server whose /click
// path redirects to the store page. The tests then compare what reached the handler.
class OpenAppHelperTest : public testing::Test {
protected:
    void SetUp() override {
        auto list = opened;
        // The lambda holds its own shared pointer to the vector, so a handler that outlives the
        // fixture still writes to live memory. Its true result counts as a successful opening.
        foundation::Context::current().provide(net::ExternalURL::handler([list](const std::string& url) {
            list->push_back(url);
            return true;
        }));
        server.server.Get("/click", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://store.example/app/sister");
        });
        server.start();
        // Set after start(), so the value is the authority of the running server. This makes links
        // to the loopback server count as the maker's own.
        foundation::Config::shared().setValue("/rest/primaryHost", server.authority());
    }
    void TearDown() override { server.stop(); }

    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    zbtest::LoopbackServer server;
};

TEST_F(OpenAppHelperTest, AnInstalledSisterAppIsOpenedWithThisAppsId) {
    foundation::Config::shared().setValue("/device/installedAppSchemes", nlohmann::json::array({"kxsister"}));
    EXPECT_TRUE(KxOpenAppHelper::create()->openAppWithId("kxsister", std::string("https://store.example/x")));
    // The target's scheme comes first and this app's own scheme is the path, so the opened app can
    // tell who called it.
    EXPECT_EQ(*opened, std::vector<std::string>{"kxsister://kxsrcapp/" + KxAppsGridItem::getAppURLScheme()});
}

TEST_F(OpenAppHelperTest, ADownloadLinkOutsideTheMakersHostsOpensAtOnce) {
    EXPECT_TRUE(KxOpenAppHelper::create()->openAppWithId("kxmissing", std::string("https://store.example/y")));
    EXPECT_EQ(*opened, std::vector<std::string>{"https://store.example/y"});
    // With neither an installed scheme nor a link there is nothing to open, and the result is
    // false.
    EXPECT_FALSE(KxOpenAppHelper::create()->openAppWithId("kxmissing", std::nullopt));
}

TEST_F(OpenAppHelperTest, ADownloadLinkOnTheMakersHostIsFollowedFirst) {
    class Watcher : public KxOpenAppHelperDelegate {
    public:
        int added = 0, removed = 0, done = 0;
        void addActivityView() override { ++added; }
        void removeActivityView() override { ++removed; }
        void openAppHelperRedirectingDone() override { ++done; }
    };
    auto watcher = std::make_shared<Watcher>();
    std::weak_ptr<KxOpenAppHelper> weak;
    {
        // The helper's last strong reference in the test ends with this block. The redirect can
        // only finish if the running request keeps the helper alive.
        auto helper = KxOpenAppHelper::create(watcher);
        weak = helper;
        EXPECT_TRUE(helper->openAppWithId("kxmissing", server.url("/click")));
        EXPECT_TRUE(helper->isRedirecting());
    }
    // Nothing may be opened before the main loop runs, because the redirect's target is not known
    // yet.
    EXPECT_TRUE(opened->empty());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !opened->empty(); }));
    EXPECT_EQ(*opened, std::vector<std::string>{"https://store.example/app/sister"});
    EXPECT_EQ(watcher->added, 1);
    EXPECT_EQ(watcher->removed, 1);
    EXPECT_EQ(watcher->done, 1);
    // Callbacks still queued on the loop may hold the helper, so they are run off before its end
    // is checked.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "it lets itself go once the chain ends";
}

}  // namespace
