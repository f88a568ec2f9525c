#pragma once

// The shop: a grid page of the grid's "buttonShopUrl". Its links of the
// maker's generic scheme ("kxdororuvoapp://") open as links of the app's own
// scheme. Shown by the character's shop button. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"

namespace ui {
class ViewController;
}

class KxHTMLStoreAdAppsGridViewController : public KxHTMLAppsGridViewController {
public:
    using Ptr = std::shared_ptr<KxHTMLStoreAdAppsGridViewController>;
    static constexpr const char* kGenericScheme = "kxdororuvoapp";

    static Ptr initWithDelegate(std::weak_ptr<KxAppsGridDelegate> delegate, const std::string& url);

    using KxHTMLAppsGridViewController::KxHTMLAppsGridViewController;

    // "kxdororuvoapp://" becomes "<own scheme>://" wherever it occurs in a
    // link of that scheme; then the news page opens the link and closes.
    void openUrlAndCloseView(const std::string& url) override;
    static std::string rewriteGenericScheme(const std::string& url);

    // The grid carries both "buttonShopUrl" and the app's "infoShopUrl".
    static bool canOpenStoreAd();
    // Presents the shop over `parent` (the delegate too when it is one).
    static void openStoreAd(const std::shared_ptr<ui::ViewController>& parent, const std::function<void()>& onGridWillShow);
};
