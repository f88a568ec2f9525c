#pragma once

// The news interstitial's screen: the HTML news page, reporting to the news
// interstitial instead of the news manager. Its close, finished-loading and
// failed-loading reports go to its delegate; a link it may not open is
// simply not opened. Main thread only.

#include <memory>

#include "KxMarketing/News/KxHTMLNewsViewController.h"
#include "platform/web/WebView.h"

class KxHTMLNewsAdViewController;

// What the screen reports; each operation is optional.
class KxHTMLNewsAdViewControllerDelegate {
public:
    virtual ~KxHTMLNewsAdViewControllerDelegate() = default;
    virtual void newsHTMLViewDidFinishLoading(KxHTMLNewsAdViewController&) {}
    virtual void newsHTMLViewDidFailToLoad(KxHTMLNewsAdViewController&) {}
    virtual void didCloseDialogForHTMLNewsView(KxHTMLNewsAdViewController&) {}
};

class KxHTMLNewsAdViewController : public KxHTMLNewsViewController {
public:
    using Ptr = std::shared_ptr<KxHTMLNewsAdViewController>;

    explicit KxHTMLNewsAdViewController(KxNewsItem::Ptr item) : KxHTMLNewsViewController(std::move(item)) {}

    std::shared_ptr<KxHTMLNewsAdViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxHTMLNewsAdViewControllerDelegate> d) { delegate_ = std::move(d); }

    void didCloseDialogForHTMLNewsView() override;
    void newsHTMLViewDidFinishLoading() override;
    void didPreventLinkOpenWithUrl(const std::string& url) override {}
    // A failed page: not ready, reported to the delegate and, for an item
    // with a news id, to the news funnel as "cdn-load" when online. The news
    // manager's check is not this screen's to end.
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;
    bool isPlainNewsScreen() const override { return false; }

private:
    Ptr self() { return std::static_pointer_cast<KxHTMLNewsAdViewController>(shared_from_this()); }

    std::weak_ptr<KxHTMLNewsAdViewControllerDelegate> delegate_;
};
