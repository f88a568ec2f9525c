/*
 * Checks the table of ad networks through the code that reads it: lookups by name and id, provider
 * objects, the debug picker's lists and the banner view. A banner row ties a name and an id to an
 * adapter factory and to places in the picker, so one added row is enough for a network to be
 * named, served and offered. Added rows belong to the current app context and go with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AdViewFixture.h"
#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/BannerAds/KxAdNetworks.h"
#include "KxAds/BannerAds/KxAdProvider.h"
#include "KxAds/BannerAds/KxBaseAdAdapter.h"
#include "platform/foundation/Context.h"

using zbtest::AdViewTest;

namespace {

using Strings = std::vector<std::string>;

// The cast to unsigned char is required: toupper is undefined for negative values, which a plain
// char above 127 can have.
std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An ad network's client that fills every request at once.
class FillingAdapter : public KxBaseAdAdapter {
public:
    using KxBaseAdAdapter::KxBaseAdAdapter;
    // Reports the fill from inside the call, before it returns. The delegate comes in as a weak
    // pointer and may be gone, so it is tested first.
    bool loadNewAd() override {
        ++loads;
        if (auto d = delegate()) d->KxAdDidLoad(*this);
        return true;
    }
    std::shared_ptr<ui::View> getAdView() override { return view; }

    int loads = 0;
    std::shared_ptr<ui::View> view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 50));
};

}  // namespace

TEST(KxAdNetworks, EveryBannerNameAndIdResolveBothWays) {
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto* network : KxAdNetworks::bannerNetworks()) {
        SCOPED_TRACE(network->name);
        EXPECT_TRUE(ids.insert(network->id).second) << "one row per id";
        EXPECT_TRUE(names.insert(network->name).second) << "one row per name";
        // Compares addresses: the lookup has to return the table's own row, not an equal copy.
        EXPECT_EQ(KxAdNetworks::bannerNetworkWithId(network->id), network);
        const bool prefix = network->match == KxBannerNetwork::Match::Prefix;
        // Just the name is put in capitals, since the address behind a prefix has to keep its
        // case. A prefix row's name ends in a colon, which is why a bare "vandrel" finds nothing
        // below.
        const std::string configured = upper(network->name) + (prefix ? "http://ads.example/Banner" : "");
        EXPECT_EQ(KxAdNetworks::bannerNetworkNamed(configured), network);
        auto provider = KxAdProvider::providerFromString(configured);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->providerId(), network->id);
        EXPECT_EQ(provider->providerName(), configured);
        EXPECT_EQ(provider->providerUrl(), prefix ? std::optional<std::string>("http://ads.example/Banner") : std::nullopt);
        EXPECT_EQ(provider->shortProviderName(), prefix ? network->name : configured);
    }
    EXPECT_FALSE(KxAdNetworks::bannerNetworkWithId(0));
    EXPECT_FALSE(KxAdNetworks::bannerNetworkNamed("vandrel"));
}

TEST(KxAdNetworks, TheDebugPickerOffersEachLabelOfANetworkWithAnAdapterAtItsPlaces) {
    Strings labels = KxAdNetworks::bannerDebugLabels();
    Strings expected;
    for (const auto* network : KxAdNetworks::bannerNetworks()) {
        if (network->debugPlaces.empty()) continue;
        EXPECT_TRUE(network->makeAdapter) << network->name;
        // A network may take several places: "mopub" stands in two of the 14. The bound is
        // asserted before the place is used as an index.
        for (int place : network->debugPlaces) {
            ASSERT_LT(static_cast<size_t>(place), labels.size()) << network->name;
            EXPECT_EQ(labels[static_cast<size_t>(place)], network->debugLabel);
        }
    }
    EXPECT_EQ(labels.size(), 14u);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "mopub"), 2);
}

TEST(KxAdNetworks, EveryInterstitialNameResolvesInAnyCase) {
    for (const auto& name : KxAdNetworks::interstitialNetworks()) {
        // The lookup answers in the table's spelling, whatever case was asked.
        EXPECT_EQ(KxAdNetworks::interstitialNetworkNamed(upper(name)), name);
    }
    EXPECT_FALSE(KxAdNetworks::interstitialNetworkNamed("AdMobb"));
    EXPECT_EQ(KxAdNetworks::interstitialNetworks(), KxAdDebugView::getAllDevelInterstitialAdProviders());
}

TEST_F(AdViewTest, ABannerNetworkAddedWithItsAdapterAndOneRowIsNamedServedAndOffered) {
    std::shared_ptr<FillingAdapter> adapter;
    KxBannerNetwork row;
    row.name = "testnet";
    row.id = 900;
    // Hands the adapter out through a local captured by reference, so the test can look at the
    // very object the view uses.
    row.makeAdapter = [&adapter](std::weak_ptr<KxAdAdapterDelegate> delegate, const KxAdProvider::Ptr&) {
        adapter = std::make_shared<FillingAdapter>(std::move(delegate));
        return adapter;
    };
    row.debugLabel = "TestNet";
    // Places count from 0, so 14 is the first one after the 14 built-in labels. The house provider
    // still comes last, which makes 16 in the picker list.
    row.debugPlaces = {14};
    KxAdNetworks::addBannerNetwork(row);

    auto provider = KxAdProvider::providerFromString("TestNet");
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->providerId(), 900);
    EXPECT_EQ(KxAdNetworks::bannerNetworkWithId(900)->name, "testnet");

    makeView(nlohmann::json::array({"TestNet"}))->loadNewAd();
    advance(0.1);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->loads, 1);
    EXPECT_EQ(delegate->loads, 1);
    ASSERT_TRUE(view->displayedAd());
    EXPECT_EQ(view->displayedAd()->providerId(), 900);
    EXPECT_EQ(view->displayedAd()->adAdapter(), adapter);
    EXPECT_EQ(bannerResults(), (Strings{"ok/TestNet"}));

    Strings offered = KxAdDebugView::getAllDevelBannerAdProviders();
    ASSERT_EQ(offered.size(), 16u);
    EXPECT_EQ(offered[14], "TestNet");
    EXPECT_EQ(offered.back(), "vandrelz");
}

TEST(KxAdNetworks, AddedRowsBelongToTheirAppContext) {
    {
        foundation::Context::Scope scope;
        // The row has no adapter: resolving a name does not need one.
        KxAdNetworks::addBannerNetwork(KxBannerNetwork{"scoped", 901, KxBannerNetwork::Match::Name, nullptr, nullptr, "", {}});
        KxAdNetworks::addInterstitialNetwork("Scoped");
        EXPECT_TRUE(KxAdProvider::providerFromString("scoped"));
        EXPECT_EQ(KxAdNetworks::interstitialNetworkNamed("SCOPED"), "Scoped");
    }
    EXPECT_FALSE(KxAdProvider::providerFromString("scoped"));
    EXPECT_FALSE(KxAdNetworks::interstitialNetworkNamed("Scoped"));
}
