/*
 * Runs a news page as a full-screen catalogue whose load starts before its view exists. The first
 * load can therefore end before the view is loaded, before it is visible or after both, and the
 * failure path is split to match: didFailLoad marks the page as closing and does what is possible
 * at once, while viewDidLoad adds the cover and viewDidAppear schedules the close if those had to
 * wait. isClosingView_ and isViewVisible_ carry this between the calls.
 */
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/AlertView.h"

KxHTMLAppsGridViewController::Ptr KxHTMLAppsGridViewController::initWithDelegate(
    std::weak_ptr<KxAppsGridDelegate> delegate) {
    return initWithDelegate(std::move(delegate), KxAppsGrid::sharedAppsGrid().htmlAppsGridUrl().value_or(""));
}

KxHTMLAppsGridViewController::Ptr KxHTMLAppsGridViewController::initWithDelegate(
    std::weak_ptr<KxAppsGridDelegate> delegate, const std::string& url) {
    auto page = std::make_shared<KxHTMLAppsGridViewController>(url);
    page->start(std::move(delegate));
    return page;
}

bool KxHTMLAppsGridViewController::canShowHTMLGrid() { return KxAppsGrid::sharedAppsGrid().canShowHTMLGrid(); }

namespace {
// The news page takes its address from a news item, so a bare URL is wrapped in an item that
// carries nothing else.
KxNewsItem::Ptr blankItem(const std::string& url) {
    auto item = std::make_shared<KxNewsItem>(std::nullopt);
    item->setNewsHTMLUrlFullPage(url);
    return item;
}
}  // namespace

KxHTMLAppsGridViewController::KxHTMLAppsGridViewController(const std::string& url)
    : KxHTMLNewsViewController(blankItem(url)) {}

KxHTMLAppsGridViewController::~KxHTMLAppsGridViewController() = default;

// Kept out of the constructor because handlers of the load, such as didFailLoad, call
// shared_from_this, which needs an owning pointer. The delegate is set first so that a failure can
// reach it.
void KxHTMLAppsGridViewController::start(std::weak_ptr<KxAppsGridDelegate> delegate) {
    delegate_ = std::move(delegate);
    setPageReload(true);
    loadWebViewNews();
}

void KxHTMLAppsGridViewController::closeView() {
    removeActivityView();
    KxHTMLNewsViewController::closeView();
}

void KxHTMLAppsGridViewController::viewDidAppear(bool animated) {
    isViewVisible_ = true;
    KxHTMLNewsViewController::viewDidAppear(animated);
    if (btnClose()) {
        btnClose()->setAlpha(1);
        btnClose()->setHidden(false);
    }
    // The load failed while the page was not on screen; the close that didFailLoad could not
    // schedule is scheduled now.
    if (isClosingView_) scheduleClose();
}

void KxHTMLAppsGridViewController::viewWillDisappear(bool animated) {
    isViewVisible_ = false;
    KxHTMLNewsViewController::viewWillDisappear(animated);
}

void KxHTMLAppsGridViewController::viewDidLoad() {
    // The flag is saved and put back around the base call, so building the view cannot change what
    // the load has decided; callJSInit depends on it.
    const bool ready = isReadyToDisplay();
    KxHTMLNewsViewController::viewDidLoad();
    setReadyToDisplay(ready);
    addActivityView();
    if (auto web = htmlWebView()) {
        web->setHidden(false);
        web->setAlpha(1.0);
    }
    // The spinner's view was added after the button and would otherwise lie over it.
    if (btnClose()) view()->bringSubviewToFront(btnClose());
    // A failure before the view was loaded had no web view to cover, so the cover is added here.
    if (isClosingView_) coverFailedPage();
}

void KxHTMLAppsGridViewController::didCloseDialogForHTMLNewsView() {
    auto d = delegate();
    if (d && d->respondsToAppGridDidClose()) d->appGridDidClose();
}

void KxHTMLAppsGridViewController::newsHTMLViewDidFinishLoading() {
    auto web = htmlWebView();
    // The page jumps to half opacity as the spinner goes, then rises to full within a second. The
    // block holds the web view so that it lasts as long as the animation.
    if (web) web->setAlpha(kFadeInAlpha);
    removeActivityView();
    if (!web) return;
    auto keep = std::static_pointer_cast<web::WebView>(web->shared_from_this());
    ui::View::animate(kFadeInDuration, [keep] { keep->setAlpha(1.0); });
}

void KxHTMLAppsGridViewController::didPreventLinkOpenWithUrl(const std::string& url) {
    auto d = delegate();
    if (d && d->respondsToAppGridDidPreventLinkOpen()) d->appGridDidPreventLinkOpenWithUrl(url, *this);
}

// A delegate that handles failures replaces the alert; the alert is shown only when there is no
// such delegate.
void KxHTMLAppsGridViewController::didFailToLoadHTMLGrid() {
    auto d = delegate();
    if (d && d->respondsToAppGridDidFailToLoad()) {
        d->appGridDidFailToLoad(*this);
        return;
    }
    auto alert = std::make_shared<ui::AlertView>("", foundation::localizedString(kCannotLoadMessage),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    alert->show();
}

void KxHTMLAppsGridViewController::didFailLoad(web::WebView& webView, const foundation::Error& error) {
    // The delegate told below may drop its hold on the page, and the code after that call still
    // uses the members.
    auto keep = std::static_pointer_cast<KxHTMLAppsGridViewController>(shared_from_this());
    KxHTMLNewsViewController::didFailLoad(webView, error);
    // Only the first load counts; a page that already decided to close or
    // once loaded ignores what fails later.
    if (isClosingView_ || didFirstLoad()) return;
    didFailToLoadHTMLGrid();
    isClosingView_ = true;
    // Detaches the page from the web view, so what the dead load still reports does not arrive
    // here.
    webView.setDelegate({});
    if (isViewLoaded()) coverFailedPage();
    if (isViewVisible_) scheduleClose();
}

void KxHTMLAppsGridViewController::coverFailedPage() {
    auto web = htmlWebView();
    if (!web || failedPageCover_) return;
    // Nothing of the page came: until it has gone, the page keeps the look
    // of its load (the empty page under the spinner's shade) without the
    // spinner, in place of the empty web view's white, so that it fades out
    // to the screen beneath through no darker or whiter picture.
    ui::Color look = ui::Color::white();
    // The shade must be read before removeActivityView takes it away. Its colour is blended over
    // white by its alpha: black at 0.4 gives 0 * 0.4 + 0.6 = 0.6 in each channel, an opaque light
    // grey.
    if (ui::View* shade = activityView()) {
        const ui::Color c = shade->backgroundColor();
        look = ui::Color::rgb(c.r * c.a + (1 - c.a), c.g * c.a + (1 - c.a), c.b * c.a + (1 - c.a));
    }
    web->setHidden(true);
    removeActivityView();
    failedPageCover_ = std::make_shared<ui::View>(web->frame());
    failedPageCover_->setBackgroundColor(look);
    view()->insertSubviewAbove(failedPageCover_, web);
}

void KxHTMLAppsGridViewController::scheduleClose() {
    // The delayed call holds the page weakly so that it does not prolong its life, and does
    // nothing if the page was closed in the meantime.
    std::weak_ptr<KxHTMLAppsGridViewController> weak =
        std::static_pointer_cast<KxHTMLAppsGridViewController>(shared_from_this());
    performAfter("closeAfterFailure", kCloseDelay, foundation::bindWeak(weak, [](auto& page) {
                     if (!page.didCloseView()) page.clickCloseButton();
                 }));
}

void KxHTMLAppsGridViewController::callJSInit() {
    if (!isReadyToDisplay()) return;
    KxHTMLNewsViewController::callJSInit();
}
