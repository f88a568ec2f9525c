#pragma once

// The common form of the network adapters: each network's banner client is
// the scripted services::AdNetworkClient of the adapter's family; the
// subclasses name their identifier keys, sizes, no-fill rule and what they
// do with the network's screen reports.
//
// A load sends the unit (the first identifier), the size, the
// child-directed answer of the banner view, whether ads may be
// personalised, the keywords and, only when the user's data may be shared
// (KxAdManager::mayShareUserData), the advertising id. Main thread; the
// client's reports from other threads are moved to the main thread here.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxAds/BannerAds/KxBaseAdAdapter.h"
#include "platform/services/AdNetworkClient.h"
#include "platform/ui/ImageView.h"

class KxNetworkAdAdapter : public KxBaseAdAdapter, public services::AdNetworkListener {
public:
    KxNetworkAdAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate, std::string family);
    ~KxNetworkAdAdapter() override;

    bool loadNewAd() override;
    std::shared_ptr<ui::View> getAdView() override { return view_; }

    services::AdNetworkClient* client() const { return client_.get(); }
    const std::string& family() const { return family_; }
    // The last request sent (tests and diagnostics).
    const std::optional<services::AdLoadRequest>& lastRequest() const { return lastRequest_; }

    void adNetworkDidLoad(services::AdNetworkClient& client) override;
    void adNetworkDidFail(services::AdNetworkClient& client, const foundation::Error& error) override;
    void adNetworkEvent(services::AdNetworkClient& client, services::AdNetworkEvent event) override;

protected:
    // The identifier keys, all required; the first is the unit.
    virtual std::vector<std::string> identifierKeys() const = 0;
    // The placement sent as "position" (none by default).
    virtual std::optional<std::string> position() const;
    virtual nlohmann::json sizeCode(bool tablet) const;
    // Other preconditions (consent, a client start).
    virtual bool canLoad() { return true; }
    virtual std::string keywords(bool mayShareUserData) { return {}; }
    // Before each load request goes out.
    virtual void willLoad() {}
    // The error reported for a network failure (main thread).
    virtual std::optional<foundation::Error> loadErrorFor(const foundation::Error& networkError);
    // Main thread.
    virtual void handleLoaded();
    virtual void handleFailed(const foundation::Error& networkError);
    virtual void handleEvent(services::AdNetworkEvent event);
    // The network's own no-fill code (none: never a no fill).
    virtual std::optional<long> noFillCode() const { return std::nullopt; }
    // A new view and client for each load (MadHouse).
    virtual bool recreatesViewOnLoad() const { return false; }

    void reportWillPresent();
    void reportDidDismiss();
    void reportLoaded();
    void reportFailed(const std::optional<foundation::Error>& error);
    // The listener the client reports to (the Nexage pair route results).
    virtual services::AdNetworkListener* clientListener() { return this; }

    std::shared_ptr<ui::ImageView> view_;
    std::unique_ptr<services::AdNetworkClient> client_;

private:
    std::string family_;
    std::optional<services::AdLoadRequest> lastRequest_;
};
