/*
 * Passes the news page's close, finished and failed events on to the delegate, each time holding a
 * strong reference so that a delegate dropping the screen cannot destroy it mid-call.
 */
#include "KxAds/interstitial/KxHTMLNewsAdViewController.h"

void KxHTMLNewsAdViewController::didCloseDialogForHTMLNewsView() {
    auto keep = self();
    if (auto d = delegate()) d->didCloseDialogForHTMLNewsView(*this);
}

void KxHTMLNewsAdViewController::newsHTMLViewDidFinishLoading() {
    auto keep = self();
    if (auto d = delegate()) d->newsHTMLViewDidFinishLoading(*this);
}

void KxHTMLNewsAdViewController::didFailLoad(web::WebView&, const foundation::Error&) {
    auto keep = self();
    didFailLoadingNews("cdn-load");
    if (auto d = delegate()) d->newsHTMLViewDidFailToLoad(*this);
}
