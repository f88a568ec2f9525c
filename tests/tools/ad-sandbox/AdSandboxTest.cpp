/*
 * Checks the ad sandbox in two ways: as a running server that real network clients load from
 * through the main run loop, and by direct calls that need no started server. The script given to
 * the sandbox decides each answer, by family or by family and unit, and requests() keeps what was
 * asked under the family's name. The remaining tests pin down how a requested size becomes a
 * creative, by decoding the PNG and measuring it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/AdNetworkClient.h"
#include "platform/ui/Image.h"
#include "tools/ad-sandbox/AdCreative.h"
#include "tools/ad-sandbox/AdSandbox.h"

using nlohmann::json;

namespace {

// One listener serves both clients, so loads counts fills of either family, and codes keeps the
// failures in the order they came.
struct Listener : services::AdNetworkListener {
    int loads = 0;
    std::vector<long> codes;
    void adNetworkDidLoad(services::AdNetworkClient&) override { ++loads; }
    void adNetworkDidFail(services::AdNetworkClient&, const foundation::Error& e) override { codes.push_back(e.code); }
};

}  // namespace

TEST(AdSandbox, PlaysItsScriptWithOurCreativesToTheNetworkClient) {
    // mopub gets a no-fill first and a fill second; inmobi has no entry of its own and is answered
    // by "*".
    adsandbox::AdSandbox sandbox({{"mopub", json::array({{{"result", "nofill"}, {"code", 0}}, {{"result", "fill"}}})},
                                  {"*", json::array({{{"result", "fill"}}})}});
    ASSERT_TRUE(sandbox.start(0));
    // The addresses can only be set after start, because port 0 leaves the choice of port open
    // until then.
    for (const char* family : {"mopub", "inmobi"}) {
        foundation::Config::shared().setValue(std::string("/ads/networks/") + family,
                                              sandbox.baseURL() + "/ads/networks/" + family);
    }
    Listener listener;
    services::AdNetworkClient mopub("mopub", &listener), inmobi("inmobi", &listener);
    services::AdLoadRequest request;
    request.unit = "u";
    request.size = 11;
    auto& loop = foundation::RunLoop::main();
    ASSERT_TRUE(mopub.load(request));
    // The no-fill has to arrive before mopub loads again, so that its code and mark are checked
    // before the fill.
    ASSERT_TRUE(loop.runUntil([&] { return listener.codes.size() == 1; }));
    EXPECT_EQ(listener.codes[0], 0);
    EXPECT_TRUE(mopub.noFillMark());
    ASSERT_TRUE(mopub.load(request));
    ASSERT_TRUE(inmobi.load(request));
    ASSERT_TRUE(loop.runUntil([&] { return listener.loads == 2; }));
    // A PNG starts with one non-text byte and then the letters PNG, hence the offset of 1.
    EXPECT_EQ(inmobi.creativeImage().substr(1, 3), "PNG");
    EXPECT_GT(inmobi.creativeImage().size(), 1000u);
    // The request answered with a no-fill is recorded too, which makes two.
    EXPECT_EQ(sandbox.requests()["mopub"].size(), 2u);
    EXPECT_EQ(sandbox.requests()["inmobi"].at(0)["unit"], "u");
}

// A port that another sandbox serves is not shared: the second start fails.
TEST(AdSandbox, APortAnotherSandboxHoldsIsRefused) {
    adsandbox::AdSandbox first, second;
    ASSERT_TRUE(first.start(0));
    EXPECT_FALSE(second.start(first.port()));
}

TEST(AdSandbox, SizesFromTextOrCodes) {
    // Size codes and text lead to the same sizes: 11 gives 728x90 and 15 gives 320x50. Null and
    // the out-of-range 99999x9 fall back to 320x50, while a flexible width becomes 768 and keeps
    // its height of 90.
    struct Case {
        json size;
        double w, h;
    } cases[] = {{"320x50", 320, 50}, {"728x90", 728, 90}, {11, 728, 90}, {15, 320, 50},
                 {"99999x9", 320, 50}, {"flexiblex90", 768, 90}, {nullptr, 320, 50}};
    for (const auto& c : cases) {
        // Unset here, so bannerSize must write both for every input, null included.
        double w, h;
        adsandbox::bannerSize(c.size, &w, &h);
        EXPECT_EQ(w, c.w) << c.size.dump();
        EXPECT_EQ(h, c.h) << c.size.dump();
    }
}

TEST(AdSandbox, PicksTheCreativeByTheRequestsKindAndSize) {
    adsandbox::AdSandbox sandbox(adsandbox::AdSandbox::defaultScript());
    // Expected pixels are twice the requested size: 320x50 gives 640x100. Without a size, an
    // interstitial is drawn as 320x480, so 640x960. Only the 768x1024 creative has a transparent
    // corner.
    struct Case {
        json request;
        int width, height;
        bool clearCorner;
    } cases[] = {{{{"size", "320x50"}}, 640, 100, false},
                 {{{"size", "320x480"}, {"kind", "interstitial"}}, 640, 960, false},
                 {{{"size", "768x1024"}}, 1536, 2048, true},
                 {{{"kind", "interstitial"}}, 640, 960, false}};
    for (const auto& c : cases) {
        auto answer = sandbox.answer("mopub", c.request);
        auto png = services::decodeBase64(answer["image"].get<std::string>());
        ASSERT_TRUE(png);
        auto image = ui::Image::withData(*png, 1.0);
        ASSERT_TRUE(image) << c.request.dump();
        EXPECT_EQ(image->pixelWidth(), c.width) << c.request.dump();
        EXPECT_EQ(image->pixelHeight(), c.height) << c.request.dump();
        // Alpha 0 near the top left corner is what tells the creative with a clear corner from the
        // filled ones.
        EXPECT_EQ(image->pixelAt(2, 2).a == 0, c.clearCorner) << c.request.dump();
    }
}

// A script entry for one ad unit answers that unit's requests before its
// family's entry: the premium ad's unit gets a full-screen poster that goes
// by itself and so shows no "Tap X to close", while the family's banners
// stay banners.
TEST(AdSandbox, AnAdUnitOfItsOwnGetsItsOwnAnswersAndThePremiumPosterNoX) {
    adsandbox::AdSandbox sandbox(
        {{"*", json::array({{{"result", "fill"}}})},
         {"mopub/premium-unit", json::array({{{"result", "fill"}, {"creative", "premium"}, {"html", "kx_ad_pos_drink"}}})}});
    struct Case {
        const char* unit;
        const char* size;
        std::string html;
        std::string image;
    } cases[] = {{"premium-unit", "320x480", "kx_ad_pos_drink", adsandbox::premiumCreativePng("mopub", 320, 480, 2)},
                 {"banner-unit", "320x50", "", adsandbox::adCreativePng("mopub", 320, 50, 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // Each unit's script list has a single entry, so the second round shows that the last
        // entry keeps answering.
        for (int k = 0; k < 2; ++k) {
            const json answer = sandbox.answer("mopub", {{"unit", c.unit}, {"size", c.size}});
            EXPECT_EQ(answer.value("html", ""), c.html);
            // A failed decode yields no value, which never equals the expected bytes.
            EXPECT_EQ(services::decodeBase64(answer["image"].get<std::string>()), c.image);
        }
    }
    // Without this difference the image check above could not tell the premium poster from an
    // ordinary interstitial.
    EXPECT_NE(adsandbox::premiumCreativePng("mopub", 320, 480, 2), adsandbox::interstitialCreativePng("mopub", 320, 480, 2));
    // Two units asked twice each make four, all filed under the family and not under
    // "mopub/premium-unit".
    EXPECT_EQ(sandbox.requests()["mopub"].size(), 4u);
}

// House ads: one ad whose image is our creative at the banner's native
// pixel size for phones (640 x 100) or tablets (1456 x 180).
TEST(AdSandbox, HouseAdsAtTheBannersNativePixelSizes) {
    adsandbox::AdSandbox sandbox;
    for (auto [w, h] : {std::pair{640, 100}, std::pair{1456, 180}}) {
        const json answer = sandbox.houseAdAnswer(w, h);
        ASSERT_TRUE(answer["ad"].is_array());
        const std::string image = answer["ad"][0]["imageURL"];
        EXPECT_NE(image.find("/ads/house/" + std::to_string(w) + "x" + std::to_string(h) + ".png"), std::string::npos);
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(answer["ad"][0]["actionURL"].get<std::string>().rfind("https://", 0), 0u);
        auto png = ui::Image::withData(adsandbox::AdSandbox::houseAdImagePng(w, h));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->pixelWidth(), w);
        EXPECT_EQ(png->pixelHeight(), h);
    }
    // A size that is not served gives no image, whereas the answer for an unknown size such as 1x1
    // falls back to the phone banner.
    EXPECT_TRUE(adsandbox::AdSandbox::houseAdImagePng(5000, 5000).empty());
    EXPECT_NE(sandbox.houseAdAnswer(1, 1)["ad"][0]["imageURL"].get<std::string>().find("640x100"), std::string::npos);
}
