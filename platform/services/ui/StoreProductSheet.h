#pragma once

// The store's product sheet: a screen that shows one product of the app
// store, loaded by its item identifier from the store's lookup service on the
// host the deployment configuration names ("/store/baseURL";
// GET <baseURL>/lookup?id=<identifier>[&at=<affiliate token>] answering
//   {"resultCount": n, "results": [{"trackName": ..., ...}]}).
// Without a configured host every load fails. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/WeakFactory.h"
#include "platform/ui/ViewController.h"

namespace net {
class URLConnection;
}

namespace services {

class StoreProductSheet;

// Told when the user is done with the sheet; held weakly.
class StoreProductSheetDelegate {
public:
    virtual ~StoreProductSheetDelegate() = default;
    virtual void productViewControllerDidFinish(StoreProductSheet& sheet) {}
};

class StoreProductSheet : public ui::ViewController {
public:
    static constexpr const char* kBaseURLSetting = "/store/baseURL";
    // Keys of the parameters of loadProduct().
    static constexpr const char* kParameterITunesItemIdentifier = "id";
    static constexpr const char* kParameterAffiliateToken = "at";

    static constexpr const char* kErrorDomain = "StoreProductSheet";
    enum ErrorCode : long {
        kNoStoreConfigured = 1,   // no "/store/baseURL"
        kNoItemIdentifier = 2,    // the parameters name no product
        kProductNotFound = 3,     // the store knows no such product
        kBadAnswer = 4,           // not the lookup's JSON, or not 2xx
    };

    using Completion = std::function<void(bool loaded, foundation::OptError error)>;

    StoreProductSheet();
    ~StoreProductSheet() override;

    void setDelegate(std::weak_ptr<StoreProductSheetDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<StoreProductSheetDelegate> delegate() const { return delegate_.lock(); }

    // Looks the product up; `done` runs once, on a later turn of the run loop
    // (never after the sheet is gone). A new load replaces one in progress
    // (whose completion then never runs).
    void loadProduct(const nlohmann::json& parameters, Completion done);
    bool isLoading() const { return connection_ != nullptr; }
    // The product's record from the lookup (null until loaded).
    const nlohmann::json& product() const { return product_; }

    // The user closes the sheet (its "Done" button): the delegate is told.
    void finish();

    void loadView() override;

private:
    struct Loader;
    void loaded(int status, const std::string& body, foundation::OptError error);
    void refreshView();

    std::weak_ptr<StoreProductSheetDelegate> delegate_;
    std::unique_ptr<Loader> loader_;
    std::unique_ptr<net::URLConnection> connection_;
    Completion done_;
    nlohmann::json product_;
    foundation::WeakFactory<StoreProductSheet> weakFactory_{this};
};

}  // namespace services
