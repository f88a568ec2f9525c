#pragma once

// The catalogue of the maker's other apps as a full-screen web page (the
// grid's "gridHtmlUrl"), built on the news page. It starts loading when it is
// made, shows its close button at once and a spinner until the page is in,
// then fades the page in. The page's start script runs only after a good
// first load. A failed first load is reported once, the empty web view and
// the spinner give way to a plain cover of the shade the load showed, and the
// page closes itself as soon as it is on screen; later failures are ignored.
// Main thread only.
#include <memory>
#include <string>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/News/KxHTMLNewsViewController.h"

class KxHTMLAppsGridViewController : public KxHTMLNewsViewController {
public:
    using Ptr = std::shared_ptr<KxHTMLAppsGridViewController>;

    static constexpr double kFadeInAlpha = 0.5;
    static constexpr double kFadeInDuration = 1.0;
    static constexpr double kCloseDelay = 0.01;
    static constexpr const char* kCannotLoadMessage = "Sorry, the page cannot be loaded.";

    // initWithDelegate: the grid's "gridHtmlUrl" (empty when it has none).
    static Ptr initWithDelegate(std::weak_ptr<KxAppsGridDelegate> delegate);
    // initWithDelegate:withCustomUrl: a page for the URL, loading at once.
    static Ptr initWithDelegate(std::weak_ptr<KxAppsGridDelegate> delegate, const std::string& url);

    // The grid can give an HTML grid: a non-empty "gridHtmlUrl".
    static bool canShowHTMLGrid();

    explicit KxHTMLAppsGridViewController(const std::string& url);
    ~KxHTMLAppsGridViewController() override;

    bool isWebViewCenteredInLandscape() const override { return false; }
    void closeView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLoad() override;
    // Shown at once, not after the news page's delay.
    bool showCloseButton() const override { return false; }
    void didCloseDialogForHTMLNewsView() override;
    void newsHTMLViewDidFinishLoading() override;
    void didPreventLinkOpenWithUrl(const std::string& url) override;
    void didFailToLoadHTMLGrid();
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;
    // The start script, only once the first load finished without error.
    void callJSInit() override;
    bool isPlainNewsScreen() const override { return false; }

    std::shared_ptr<KxAppsGridDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxAppsGridDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isClosingView() const { return isClosingView_; }
    bool isViewVisible() const { return isViewVisible_; }

protected:
    // Sets the delegate and the page-reload flag and starts loading.
    void start(std::weak_ptr<KxAppsGridDelegate> delegate);

private:
    void scheduleClose();
    void coverFailedPage();

    std::weak_ptr<KxAppsGridDelegate> delegate_;
    std::shared_ptr<ui::View> failedPageCover_;
    bool isClosingView_ = false;
    bool isViewVisible_ = false;
};
