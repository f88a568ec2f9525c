/*
 * Passes the web view's calls to one of two back ends picked at construction and keeps the load
 * state for both. An owner's load is stored in asked_ and handed to the back end, which reports
 * through offerNavigation and loadStarted, then loadFinished or a failure call; request_ holds the
 * address the back end last noted. loading_, the "timeout" timer and pageDrawn_ change together in
 * those calls, before the delegate hears of an end. Touches become taps or scrolls for the back
 * end, and the free functions at the top resolve URLs and turn file URLs into paths.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLParts.h"
#include "platform/web/Backends.h"

namespace web {

namespace {

// Kept as an object of the current Context, so a default set in one context is not a process-wide
// setting.
struct DefaultBackend {
    WebView::Backend value = WebView::Backend::Headless;
};

}  // namespace

// --- URL helpers --------------------------------------------------------------

std::string urlScheme(const std::string& url) { return net::URLParts::schemeOf(url).value_or(""); }

bool isWebURL(const std::string& url) {
    auto scheme = urlScheme(url);
    return scheme == "http" || scheme == "https";
}

std::string resolveURL(const std::string& base, const std::string& relative) {
    // A relative with a scheme of its own is already absolute, and without a base there is nothing
    // to resolve against.
    if (!urlScheme(relative).empty() || base.empty()) return relative;
    const std::string scheme = urlScheme(base);
    if (relative.rfind("//", 0) == 0) return scheme + ":" + relative;
    // The base without fragment (and without query unless only a fragment follows).
    std::string b = base.substr(0, base.find('#'));
    if (relative.empty()) return b;
    if (relative[0] == '#') return b + relative;
    // The query goes before the path is split, else a '/' inside it, as in "?p=a/b", would be
    // taken for the path's last slash.
    b = b.substr(0, b.find('?'));
    if (relative[0] == '?') return b + relative;
    // Origin: scheme://authority
    size_t pathStart = scheme.size() + 1;
    if (b.compare(pathStart, 2, "//") == 0) {
        pathStart = b.find('/', pathStart + 2);
        if (pathStart == std::string::npos) {
            b += "/";
            pathStart = b.size() - 1;
        }
    }
    std::string origin = b.substr(0, pathStart);
    std::string path = b.substr(pathStart);
    // When the path has no slash, rfind gives npos and npos + 1 wraps to 0, so the relative part
    // stands alone.
    std::string joined = relative[0] == '/' ? relative : path.substr(0, path.rfind('/') + 1) + relative;
    // Remove "." and ".." segments of the path (the query stays as it is).
    std::string query;
    auto q = joined.find_first_of("?#");
    if (q != std::string::npos) {
        query = joined.substr(q);
        joined.resize(q);
    }
    std::vector<std::string> out;
    size_t i = 0;
    // The test is <= so that a path ending in a slash yields a last empty segment: "/a/" gives "",
    // "a", "" and keeps its slash when joined again.
    while (i <= joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string seg = joined.substr(i, j - i);
        bool last = j == joined.size();
        if (seg == "..") {
            // The first segment is the empty one before the leading slash and must stay, so ".."
            // at the root goes nowhere: "/../x" becomes "/x".
            if (out.size() > 1) out.pop_back();
            // A path that ends in ".." names a folder, so an empty segment keeps the closing
            // slash: "/a/b/.." becomes "/a/".
            if (last) out.emplace_back();
        } else if (seg == ".") {
            if (last) out.emplace_back();
        } else {
            out.push_back(seg);
        }
        i = j + 1;
    }
    std::string result;
    for (size_t k = 0; k < out.size(); ++k) result += (k ? "/" : "") + out[k];
    if (result.empty() || result[0] != '/') result = "/" + result;
    return origin + result + query;
}

std::string filePathOfURL(const std::string& url) {
    if (urlScheme(url) != "file") return {};
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        auto slash = rest.find('/');
        std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    // The query is cut off before decoding, so a "%3F" in a file name ends up as a '?' of the name
    // and does not start a query.
    const std::string path = foundation::percentDecode(net::URLParts::withoutQuery(rest)).value();
    // "%00" decodes to a NUL, where C file functions would end the path early and so name another
    // file than this string does.
    if (path.find('\0') != std::string::npos) return {};
    if (path.empty() || path[0] != '/') return {};
    return path;
}

// --- WebView ---------------------------------------------------------------------

const char* navigationTypeName(NavigationType type) {
    switch (type) {
    case NavigationType::LinkClicked: return "link clicked";
    case NavigationType::FormSubmitted: return "form submitted";
    case NavigationType::BackForward: return "back/forward";
    case NavigationType::Reload: return "reload";
    case NavigationType::FormResubmitted: return "form resubmitted";
    case NavigationType::Other: return "other";
    }
    return "other";
}

void WebView::setDefaultBackend(Backend backend) { foundation::Context::current().object<DefaultBackend>().value = backend; }
WebView::Backend WebView::defaultBackend() { return foundation::Context::current().object<DefaultBackend>().value; }
bool WebView::isWebKitAvailable() { return webKitAvailable(); }

// backend_ turns to WebKit only once a WebKit back end was really made, so backend() tells what
// the view got. Automatic falls back without a word; an explicit WebKit request leaves a log line.
WebView::WebView(const ui::Rect& frame, Backend backend) : ui::View(frame), backend_(Backend::Headless) {
    setBackgroundColor(ui::Color::white());
    if (backend != Backend::Headless) {
        impl_ = makeWebKitBackend(*this);
        if (impl_) {
            backend_ = Backend::WebKit;
        } else if (backend == Backend::WebKit) {
            foundation::Log::write("web: WebKit cannot run here; the page view is headless");
        }
    }
    if (!impl_) impl_ = makeHeadlessBackend(*this);
    impl_->resize(bounds().size);
}

// The delegate goes first, so that nothing the back end may report while it is destroyed reaches
// the owner. The back end goes while the other members still live, since it holds a reference to
// this view.
WebView::~WebView() {
    delegate_.reset();
    impl_.reset();
}

void WebView::loadRequest(const net::URLRequest& request) {
    // Only stored here: the timer starts in loadStarted. Zero or a negative interval means the
    // default of 60 seconds.
    nextTimeout_ = request.timeoutInterval > 0 ? request.timeoutInterval : kPageLoadTimeout;
    asked_ = request;
    impl_->loadRequest(request);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // Set again because an earlier loadRequest that never began may have left its own time-out
    // here.
    nextTimeout_ = kPageLoadTimeout;
    net::URLRequest asked;
    asked.url = baseURL.empty() ? "about:blank" : baseURL;
    asked_ = std::move(asked);
    impl_->loadHTMLString(html, baseURL);
}

void WebView::stopLoading() {
    // A load asked for that has not begun never will.
    asked_.reset();
    impl_->stopLoading();
    // Clears the loading state and the timer without a delegate call, which is what makes a stop
    // silent.
    endLoad();
}

void WebView::reload() { impl_->reload(); }
bool WebView::canGoBack() const { return impl_->canGoBack(); }
void WebView::goBack() { impl_->goBack(); }
std::string WebView::title() const { return impl_->title(); }
void WebView::clearCache() { clearWebKitCache(); }

bool WebView::endWebProcesses(double seconds) { return endWebKitProcesses(seconds); }

void WebView::evaluateJavaScript(const std::string& script, ScriptCallback done) {
    scripts_.push_back(script);
    impl_->evaluateJavaScript(script, std::move(done));
}

void WebView::setMediaPlaybackRequiresUserAction(bool required) { impl_->setMediaPlaybackRequiresUserAction(required); }
void WebView::setAllowsInlineMediaPlayback(bool allows) { impl_->setAllowsInlineMediaPlayback(allows); }
ui::ImagePtr WebView::snapshot() const { return impl_->snapshot(); }
bool WebView::clickLink(const std::string& url) { return impl_->clickLink(url); }
void WebView::setScriptAnswer(const std::string& script, const std::string& answer) { answers_[script] = answer; }
// Replaces the whole table, while setScriptAnswer adds or overwrites a single answer.
void WebView::setScriptAnswers(std::map<std::string, std::string> answers) { answers_ = std::move(answers); }

void WebView::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) { impl_->draw(ctx, bounds()); }

// Follows one touch at a time: while touchStart_ is set, a further touch is ignored, and so is a
// set of several.
void WebView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    // The page takes its touches; none go on to the views behind it.
    if (touches.size() != 1 || touchStart_) return;
    touchStart_ = touches.front()->locationInView(this);
    dragging_ = false;
}

void WebView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    if (touches.size() != 1 || !touchStart_) return;
    const ui::Point p = touches.front()->locationInView(this);
    ui::Point from = touches.front()->previousLocationInView(this);
    if (!dragging_) {
        const double dx = p.x - touchStart_->x, dy = p.y - touchStart_->y;
        // Compares squares, so no root is needed. Exactly 8 points is still a tap (64 <= 64); a
        // move by (5, 7) gives 74 and starts a drag.
        if (dx * dx + dy * dy <= kDragDistance * kDragDistance) return;
        dragging_ = true;
        // The first scroll counts from where the touch began, so the points moved below the
        // threshold are not lost: from y 100 by way of 106 to 110 it scrolls by -10, not -4.
        from = *touchStart_;
    }
    // The page follows the finger: dragging up shows what lies below.
    impl_->scroll(*touchStart_, from.x - p.x, from.y - p.y);
}

void WebView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (touches.size() != 1 || !touchStart_) return;
    const bool dragged = dragging_;
    // Cleared before the tap goes out, so the view is ready for the next touch whatever the tap
    // sets off.
    touchStart_.reset();
    dragging_ = false;
    ui::Point p = touches.front()->locationInView(this);
    if (!dragged && pointInside(p, &event)) impl_->tap(p);
}

void WebView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    touchStart_.reset();
    dragging_ = false;
}

bool WebView::scrollWheel(ui::Point p, double dx, double dy) {
    impl_->scroll(p, dx, dy);
    return true;
}

void WebView::layoutSubviews() { impl_->resize(bounds().size); }

// The file rule comes before the delegate, so no delegate can allow what it refuses. Without a
// delegate, whatever passes that rule may go on.
bool WebView::offerNavigation(const net::URLRequest& request, NavigationType type, bool byPage) {
    // Looks at request_ and not at url(): url() may already name the owner's next load while the
    // old page is still the one navigating.
    if (byPage && urlScheme(request.url) == "file" && isWebURL(request_.url)) {
        foundation::Log::write("web: a web page may not open a file URL; refused");
        return false;
    }
    auto d = delegate();
    if (!d) return true;
    // The delegate may release the view during the call; this reference keeps it alive for the use
    // of asked_ below.
    auto keep = weak_from_this().lock();
    const bool allowed = d->shouldStartLoad(*this, request, type);
    // The owner's load refused: the page stays as it was, address and all
    // (unless the delegate asked for another load meanwhile).
    if (!allowed && !byPage && asked_ && asked_->url == request.url) asked_.reset();
    return allowed;
}

void WebView::loadStarted() {
    auto keep = weak_from_this().lock();
    // The back end noted the request of the load that begins now.
    asked_.reset();
    if (loading_) {
        // The load in progress gives way to this one: it ends as cancelled.
        if (auto d = delegate()) d->didFailLoad(*this, {net::kURLErrorDomain, net::kURLErrorCancelled, "cancelled"});
    }
    loading_ = true;
    pageDrawn_ = false;
    // The old timer goes before the new one is set, else the replaced load's time-out would strike
    // this load.
    RunLoopTarget::cancelPrevious("timeout");
    RunLoopTarget::performAfter("timeout", nextTimeout_, [this] { timedOut(); });
    // Back to the default once used: after an owner's load with 10 seconds, a link followed in its
    // page gets 60.
    nextTimeout_ = kPageLoadTimeout;
    if (auto d = delegate()) d->didStartLoad(*this);
}

void WebView::loadFinished() {
    auto keep = weak_from_this().lock();
    endLoad();
    // The headless placeholder is drawn from what the back end knows now.
    pageDrawn_ = backend_ == Backend::Headless;
    contentChanged();
    if (auto d = delegate()) d->didFinishLoad(*this);
}

// The state is settled before the delegate is called, so it sees a view that is no longer loading
// and may start another load at once.
void WebView::loadFailed(const foundation::Error& error) {
    auto keep = weak_from_this().lock();
    endLoad();
    pageDrawn_ = false;
    contentChanged();
    auto d = delegate();
    if (!d) return;
    // The owner has asked for another load, which has not begun: that one
    // replaces this one, which ends as a replaced load does, and goes on.
    if (asked_) d->didFailLoad(*this, {net::kURLErrorDomain, net::kURLErrorCancelled, "cancelled"});
    else d->didFailLoad(*this, error);
}

void WebView::askedLoadFailed(const foundation::Error& error) {
    auto keep = weak_from_this().lock();
    // The page is now at the failed load's address.
    if (asked_) {
        // The address moves over before asked_ is cleared; otherwise url() would fall back to the
        // previous page's address.
        request_ = std::move(*asked_);
        asked_.reset();
    }
    endLoad();
    pageDrawn_ = false;
    contentChanged();
    if (auto d = delegate()) d->didFailLoad(*this, error);
}

// The back end is silenced first, then loadFailed reports. With asked_ set the delegate hears
// "cancelled" and not the time-out, as loadFailed decides by the same field.
void WebView::timedOut() {
    // The owner's load that waits to begin is not stopped with this one.
    if (asked_) impl_->abandonLoad();
    else impl_->stopLoading();
    loadFailed({net::kURLErrorDomain, net::kURLErrorTimedOut, "The page did not load in time."});
}

// Needed at every end of a load: a timer left running would later fail a load that is already
// over.
void WebView::endLoad() {
    loading_ = false;
    RunLoopTarget::cancelPrevious("timeout");
}

void WebView::contentChanged() { setNeedsDisplay(); }

void WebView::loadedPageDrawn() {
    // A picture that arrives once a new load has begun may show the old page, so it does not
    // count.
    if (!loading_) pageDrawn_ = true;
}

std::optional<ui::Point> WebView::pointForTouchTarget(const std::string& name) const {
    if (name != "page" || !pageDrawn_) return std::nullopt;
    return convertPointToView(bounds().center(), nullptr);
}

}  // namespace web
