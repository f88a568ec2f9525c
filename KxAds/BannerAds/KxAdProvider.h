#pragma once

// One entry of the configured banner provider list: the configured name
// turned into a provider id (and, for house ads, the ad server's URL), with
// the bookkeeping the banner view keeps per sequence. It owns the adapter
// that serves it. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

class KxBaseAdAdapter;

class KxAdProvider {
public:
    using Ptr = std::shared_ptr<KxAdProvider>;

    static constexpr int kDefaultBannerId = 99;

    KxAdProvider(int providerId, std::optional<std::string> url);
    // The record for a configured name (compared lowercased), or none.
    static Ptr providerFromString(const std::string& name);
    // "vandrel:" for id 5, "vandrelp:" for id 6, else the name.
    std::string shortProviderName() const;

    const std::optional<std::string>& providerUrl() const { return providerUrl_; }
    const std::string& providerName() const { return providerName_; }
    void setProviderName(std::string name) { providerName_ = std::move(name); }
    int providerId() const { return providerId_; }
    std::int64_t providerWeight() const { return providerWeight_; }
    void setProviderWeight(std::int64_t w) { providerWeight_ = w; }
    const std::shared_ptr<ui::View>& providerView() const { return providerView_; }
    void setProviderView(std::shared_ptr<ui::View> v) { providerView_ = std::move(v); }
    const std::shared_ptr<KxBaseAdAdapter>& adAdapter() const { return adAdapter_; }
    void setAdAdapter(std::shared_ptr<KxBaseAdAdapter> a) { adAdapter_ = std::move(a); }
    int priorityIndexInList() const { return priorityIndexInList_; }
    void setPriorityIndexInList(int i) { priorityIndexInList_ = i; }
    int indexInPriorityList() const { return indexInPriorityList_; }
    void setIndexInPriorityList(int i) { indexInPriorityList_ = i; }

private:
    std::optional<std::string> providerUrl_;
    std::string providerName_;
    int providerId_;
    std::int64_t providerWeight_ = 0;
    std::shared_ptr<ui::View> providerView_;
    std::shared_ptr<KxBaseAdAdapter> adAdapter_;
    int priorityIndexInList_ = 0;
    int indexInPriorityList_ = 0;
};
