#pragma once

// The ad networks the ad layer knows, one row each: everything else about a
// network (the provider id of a configured banner name and back, the adapter
// the banner view makes for it, the lists the debug pickers offer, the
// interstitial provider the controller makes for a name) is read from here.
//
// A banner network is a configured name (compared lowercased; a house-ad row
// matches a name that begins with its text and keeps the rest as the ad
// server's URL), the provider id that the grid and the stored files use, the
// adapter that serves it (none: the banner view passes it over) and the
// label the debug picker offers (none: not offered). An interstitial network
// is the name its provider's row in KxInterstitialAdsController is keyed by,
// and the debug picker offers it as written.
//
// The built-in rows are constant; rows added with addBannerNetwork or
// addInterstitialNetwork belong to the current app context and come after
// them. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KxAdAdapterDelegate;
class KxAdProvider;
class KxBaseAdAdapter;

struct KxBannerNetwork {
    using MakeAdapter = std::function<std::shared_ptr<KxBaseAdAdapter>(std::weak_ptr<KxAdAdapterDelegate> delegate,
                                                                       const std::shared_ptr<KxAdProvider>& provider)>;
    enum class Match { Name, Prefix };

    // Lowercase; for a Prefix row, the text the configured name begins with.
    std::string name;
    int id = 0;
    Match match = Match::Name;
    MakeAdapter makeAdapter;
    // Set for a process-wide adapter: it forgets a view that goes away, if
    // it still reports to it. Such an adapter is asked again on every
    // request, so that it reports to the asking view; otherwise a provider
    // keeps the adapter made for it.
    std::function<void(const KxAdAdapterDelegate* delegate)> forgetSharedDelegate;
    std::string debugLabel;
    // Where the debug picker lists the label (0-based, among the labels);
    // a label may be offered more than once.
    std::vector<int> debugPlaces;

    // Whether a lowercased configured name selects this network.
    bool matches(const std::string& lowerName) const;
    // For a Prefix row, the configured name after the prefix.
    std::optional<std::string> urlIn(const std::string& configuredName) const;
};

class KxAdNetworks {
public:
    // Every banner row, the built-in ones first, in the order names are
    // compared.
    static std::vector<const KxBannerNetwork*> bannerNetworks();
    // The first row that a configured name (any case) selects, or none.
    static const KxBannerNetwork* bannerNetworkNamed(const std::string& name);
    // The row of a provider id, or none.
    static const KxBannerNetwork* bannerNetworkWithId(int id);
    // The debug picker's banner labels, by place (the house ad not counted).
    static std::vector<std::string> bannerDebugLabels();
    // Adds a row to the current app context.
    static void addBannerNetwork(KxBannerNetwork network);

    // The interstitial networks' names, in the order the debug picker offers
    // them.
    static std::vector<std::string> interstitialNetworks();
    // The name as the table spells it for a configured name (any case), or
    // none.
    static std::optional<std::string> interstitialNetworkNamed(const std::string& name);
    // Adds a name to the current app context.
    static void addInterstitialNetwork(std::string name);
};
