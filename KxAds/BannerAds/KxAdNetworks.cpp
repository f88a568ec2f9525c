/*
 * Answers each lookup by walking a constant built-in table and then whatever the current app
 * context has added. The row list is collected afresh on every call, so an addition shows up in
 * the next lookup. Searches stop at the first hit, which means a built-in row takes precedence
 * over an added one with the same name or id. Adding creates the context's state, while reading
 * only looks for it.
 */
#include "KxAds/BannerAds/KxAdNetworks.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "KxAds/BannerAds/KxAdAdapterAdMarvel.h"
#include "KxAds/BannerAds/KxAdAdapterAdMob.h"
#include "KxAds/BannerAds/KxAdAdapterAdX.h"
#include "KxAds/BannerAds/KxAdAdapterDoMob.h"
#include "KxAds/BannerAds/KxAdAdapterFB.h"
#include "KxAds/BannerAds/KxAdAdapterInMobi.h"
#include "KxAds/BannerAds/KxAdAdapterMMedia.h"
#include "KxAds/BannerAds/KxAdAdapterMMediaPremium.h"
#include "KxAds/BannerAds/KxAdAdapterMadHouse.h"
#include "KxAds/BannerAds/KxAdAdapterMoPub.h"
#include "KxAds/BannerAds/KxAdAdapterNexage.h"
#include "KxAds/BannerAds/KxAdAdapterNexageRTB.h"
#include "KxAds/BannerAds/KxAdAdapterVandrel.h"
#include "KxAds/BannerAds/KxAdAdapteriAds.h"
#include "KxAds/BannerAds/KxAdProvider.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Text.h"

namespace {

using Match = KxBannerNetwork::Match;

// Makes a separate adapter on every call. The provider goes unused but stays in the signature,
// because every row's factory must fit the same MakeAdapter type.
template <class Adapter>
std::shared_ptr<KxBaseAdAdapter> newBannerAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate,
                                                  const std::shared_ptr<KxAdProvider>&) {
    return std::make_shared<Adapter>(std::move(delegate));
}

// Hands the delegate to the adapter class, which returns its one shared instance. A row using this
// factory also needs forgetDelegate for the same class, as the two nexage rows have.
template <class Adapter>
std::shared_ptr<KxBaseAdAdapter> sharedBannerAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate,
                                                     const std::shared_ptr<KxAdProvider>&) {
    return Adapter::getSharedInstanceWithDelegate(std::move(delegate));
}

// Takes a raw pointer because a view can still pass its own address from its destructor, when weak
// pointers to it no longer lock.
template <class Adapter>
void forgetDelegate(const KxAdAdapterDelegate* delegate) {
    Adapter::clearDelegateIf(delegate);
}

// The house-ad adapter serves the provider record it is made for.
std::shared_ptr<KxBaseAdAdapter> houseAdAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate,
                                                const std::shared_ptr<KxAdProvider>& provider) {
    // The record is attached before the adapter is handed out, so no caller sees a house-ad
    // adapter without its provider.
    auto adapter = std::make_shared<KxAdAdapterVandrel>(std::move(delegate));
    adapter->setAdProviderObj(provider);
    return adapter;
}

// Names in the order they are compared; the first match decides.
const std::vector<KxBannerNetwork>& builtInBannerNetworks() {
    // Built on the first call and kept for the rest of the process, so pointers to these rows stay
    // valid. A row with a null factory still gives its name a provider id, though no adapter. Name
    // rows need the whole text to be equal, so inmobi3d does not fall to the inmobi row. The
    // built-in debug places cover 0 to 13 without a gap, mopub taking both 8 and 10; keep that in
    // mind when inserting a label.
    static const std::vector<KxBannerNetwork> rows = {
        {"admob", 7, Match::Name, newBannerAdapter<KxAdAdapterAdMob>, nullptr, "admob", {9}},
        {"adx", 25, Match::Name, newBannerAdapter<KxAdAdapterAdX>, nullptr, "AdX", {1}},
        {"nexage", 13, Match::Name, sharedBannerAdapter<KxAdAdapterNexage>, forgetDelegate<KxAdAdapterNexage>, "nexage", {7}},
        {"nexage-rtb", 21, Match::Name, sharedBannerAdapter<KxAdAdapterNexageRTB>, forgetDelegate<KxAdAdapterNexageRTB>, "nexage-rtb", {4}},
        {"facebook", 20, Match::Name, newBannerAdapter<KxAdAdapterFB>, nullptr, "facebook", {6}},
        {"leadbolt", 23, Match::Name, nullptr, nullptr, "", {}},
        {"nexagenp", 14, Match::Name, nullptr, nullptr, "", {}},
        {"iad", 1, Match::Name, newBannerAdapter<KxAdAdapteriAds>, nullptr, "iad", {13}},
        {"mobclix2", 3, Match::Name, nullptr, nullptr, "", {}},
        {"inmobi", 2, Match::Name, newBannerAdapter<KxAdAdapterInMobi>, nullptr, "inmobi", {11}},
        {"inmobi3d", 230, Match::Name, nullptr, nullptr, "", {}},
        {"youmi", 8, Match::Name, nullptr, nullptr, "", {}},
        {"adam", 19, Match::Name, nullptr, nullptr, "", {}},
        {"inneractive", 22, Match::Name, nullptr, nullptr, "", {}},
        {"domob", 15, Match::Name, newBannerAdapter<KxAdAdapterDoMob>, nullptr, "domob", {5}},
        {"mopub", 16, Match::Name, newBannerAdapter<KxAdAdapterMoPub>, nullptr, "mopub", {8, 10}},
        {"manage", 26, Match::Name, nullptr, nullptr, "", {}},
        {"jumptap", 18, Match::Name, nullptr, nullptr, "", {}},
        {"madhouse", 17, Match::Name, newBannerAdapter<KxAdAdapterMadHouse>, nullptr, "madhouse", {12}},
        {"faad", 9, Match::Name, nullptr, nullptr, "", {}},
        {"chartboost", 10, Match::Name, nullptr, nullptr, "", {}},
        {"cauly", 12, Match::Name, nullptr, nullptr, "", {}},
        {"millenialmedia", 4, Match::Name, newBannerAdapter<KxAdAdapterMMedia>, nullptr, "MillenialMedia", {3}},
        {"millenialmedia-premium", 24, Match::Name, newBannerAdapter<KxAdAdapterMMediaPremium>, nullptr,
         "MillenialMedia-premium", {2}},
        {"kxdefault", KxAdProvider::kDefaultBannerId, Match::Name, houseAdAdapter, nullptr, "", {}},
        {"vandrelp:", 6, Match::Prefix, houseAdAdapter, nullptr, "", {}},
        {"vandrel:", 5, Match::Prefix, houseAdAdapter, nullptr, "", {}},
        {"admarvel", 27, Match::Name, newBannerAdapter<KxAdAdapterAdMarvel>, nullptr, "AdMarvel", {0}},
        {"applovin", 28, Match::Name, nullptr, nullptr, "", {}},
    };
    return rows;
}

// In the order the debug picker offers them.
const std::vector<std::string>& builtInInterstitialNetworks() {
    // Spelled as the picker shows them, so a lookup has to lowercase both sides.
    static const std::vector<std::string> names = {
        "MoPub-First", "AppLovin", "AdMarvel", "MoPub-Video", "Manage",   "AdX",   "MillenialMedia-premium",
        "MillenialMedia", "Leadbolt", "Facebook", "ChartBoost", "MoPub", "InMobi", "DoMob", "AdMob", "MadHouse"};
    return names;
}

// The rows added in an app context; a deque, so that rows handed out stay
// where they are.
struct AddedAdNetworks {
    std::deque<KxBannerNetwork> banners;
    // A plain vector is enough here, since names are handed out as copies and not as pointers.
    std::vector<std::string> interstitials;
};

// Meant for the two add functions, which need the state to exist.
AddedAdNetworks& addedAdNetworks() { return foundation::Context::current().object<AddedAdNetworks>(); }

// Read without making the state (a view going away with its context reads).
std::shared_ptr<AddedAdNetworks> addedAdNetworksIfAny() { return foundation::Context::current().find<AddedAdNetworks>(); }

}  // namespace

// Expects the caller to have lowercased the name already; a raw MoPub would not match the mopub
// row.
bool KxBannerNetwork::matches(const std::string& lowerName) const {
    return match == Match::Prefix ? foundation::startsWith(lowerName, name) : lowerName == name;
}

std::optional<std::string> KxBannerNetwork::urlIn(const std::string& configuredName) const {
    if (match != Match::Prefix) return std::nullopt;
    // Cuts the configured spelling, not the lowercased one, so capitals in the URL survive: with
    // the eight-character prefix vandrel:, Vandrel:Host/A gives Host/A. The name must have matched
    // this row, as substr() throws when the name is shorter than the prefix. A name that is only
    // the prefix gives an empty text, not an absent one.
    return configuredName.substr(name.size());
}

// The pointers refer to the rows themselves, so those to added rows are good only as long as the
// context's state lives.
std::vector<const KxBannerNetwork*> KxAdNetworks::bannerNetworks() {
    std::vector<const KxBannerNetwork*> rows;
    for (const auto& row : builtInBannerNetworks()) rows.push_back(&row);
    if (auto added = addedAdNetworksIfAny())
        for (const auto& row : added->banners) rows.push_back(&row);
    return rows;
}

const KxBannerNetwork* KxAdNetworks::bannerNetworkNamed(const std::string& name) {
    const std::string lower = foundation::asciiLower(name);
    for (const auto* row : bannerNetworks())
        if (row->matches(lower)) return row;
    return nullptr;
}

// A row added under an id already in use can be found by name but not by this lookup.
const KxBannerNetwork* KxAdNetworks::bannerNetworkWithId(int id) {
    for (const auto* row : bannerNetworks())
        if (row->id == id) return row;
    return nullptr;
}

std::vector<std::string> KxAdNetworks::bannerDebugLabels() {
    // By place; labels that share a place in table order.
    struct Placed {
        int place;
        size_t order;
        std::string label;
    };
    std::vector<Placed> placed;
    // A row contributes one entry for each of its places, so mopub appears twice and a row without
    // places not at all.
    for (const auto* row : bannerNetworks())
        for (int place : row->debugPlaces) placed.push_back(Placed{place, placed.size(), row->debugLabel});
    // std::sort does not keep equal elements in order, hence the recorded order as tie-break. An
    // added row with place 3 lands right after MillenialMedia and pushes the later labels down by
    // one.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.place != b.place ? a.place < b.place : a.order < b.order;
    });
    std::vector<std::string> labels;
    for (auto& entry : placed) labels.push_back(std::move(entry.label));
    return labels;
}

void KxAdNetworks::addBannerNetwork(KxBannerNetwork network) {
    addedAdNetworks().banners.push_back(std::move(network));
}

std::vector<std::string> KxAdNetworks::interstitialNetworks() {
    // A copy, so the insertion below leaves the constant list untouched.
    auto names = builtInInterstitialNetworks();
    if (auto added = addedAdNetworksIfAny()) names.insert(names.end(), added->interstitials.begin(), added->interstitials.end());
    return names;
}

std::optional<std::string> KxAdNetworks::interstitialNetworkNamed(const std::string& name) {
    const std::string key = foundation::asciiLower(name);
    // Returns the listed spelling: mopub-first gives MoPub-First.
    for (const auto& known : interstitialNetworks())
        if (foundation::asciiLower(known) == key) return known;
    return std::nullopt;
}

void KxAdNetworks::addInterstitialNetwork(std::string name) {
    addedAdNetworks().interstitials.push_back(std::move(name));
}
