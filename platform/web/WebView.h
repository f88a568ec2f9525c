#pragma once

// A view that shows a web page. Two back ends behind one interface: WebKitGTK
// rendering off screen (its snapshots drawn by our renderer whenever the page
// changes, taps turned into clicks, drags and the mouse wheel into scrolling),
// used where a display exists, and a headless one that loads pages over our
// HTTP client or from files and draws a placeholder, used with --headless and
// in tests. Main thread only.
//
// Every navigation of the page (the first request, each redirect, each link)
// is offered to the delegate first; a navigation the delegate refuses leaves
// the page as it was. A page from an http(s) address never reaches a file
// URL, and a request for a new window counts as a link click in this view.
// A page the owner loads from a file may read the files of its own folder
// (and below it), no other file.
// A load ends with exactly one didFinishLoad (also for an HTTP error page) or
// didFailLoad (a transport error, the time-out, a page the engine refuses to
// load); stop() ends it silently.
// A load that another one replaces before it ended fails with
// net::kURLErrorCancelled (-999) as the new one starts, or as it ends by
// itself (a failure, the time-out) once the owner asked for the new one.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Image.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/View.h"

namespace web {

// Why a navigation happens.
enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
const char* navigationTypeName(NavigationType type);

// The web view's own failures; transport failures keep the HTTP client's
// domain and codes (net::kURLErrorDomain, e.g. net::kURLErrorTimedOut).
inline constexpr const char* kWebErrorDomain = "WebKitErrorDomain";
enum WebErrorCode : long {
    kWebErrorCannotShowURL = 101,       // a scheme the view cannot load, or a file URL from a web page
    kWebErrorFrameLoadInterrupted = 102,
    kWebErrorFileNotFound = 260,        // a file URL whose file cannot be read
};

class WebView;

// What the view tells its owner; held weakly. Every call comes on the main
// thread from the run loop, never from inside a WebView call, so the delegate
// may load, stop or release the view from any of them.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Whether the page may go to `request`; false leaves the page as it is.
    virtual bool shouldStartLoad(WebView& webView, const net::URLRequest& request, NavigationType type) {
        return true;
    }
    virtual void didStartLoad(WebView& webView) {}
    virtual void didFinishLoad(WebView& webView) {}
    virtual void didFailLoad(WebView& webView, const foundation::Error& error) {}
};

class WebViewBackend;

class WebView : public ui::View, public ui::NamedTouchTargets, public foundation::RunLoopTarget {
public:
    enum class Backend {
        Headless,   // our HTTP client and files, placeholder drawing
        WebKit,     // WebKitGTK off screen (needs a display)
        Automatic,  // WebKit where a display exists and it starts, else Headless
    };
    // The back end new views get in the current app context (Headless unless
    // set; the app sets Automatic unless it runs with --headless).
    static void setDefaultBackend(Backend backend);
    static Backend defaultBackend();
    // Whether the WebKit back end can run here (a display that answers and
    // WebKit starting); probed once per process.
    static bool isWebKitAvailable();

    explicit WebView(const ui::Rect& frame = {}, Backend backend = defaultBackend());
    ~WebView() override;

    // The back end this view got (Automatic resolved).
    Backend backend() const { return backend_; }

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // --- loading ---
    // Loads the request (http, https or file). The whole load must end within
    // the request's timeoutInterval seconds of the run loop's clock, else it
    // fails with net::kURLErrorTimedOut.
    void loadRequest(const net::URLRequest& request);
    // Shows `html` as if it came from `baseURL` (its links resolve against it
    // and it counts as a web page when baseURL is http(s)); an empty base is
    // "about:blank".
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // Ends the load in progress; the delegate hears nothing more of it.
    void stopLoading();
    void reload();
    bool canGoBack() const;
    void goBack();
    bool isLoading() const { return loading_; }
    // The page's request and its URL: from the moment the owner asks for a
    // load (loadRequest, loadHTMLString, whose address is its base or
    // "about:blank") the one asked for, also while the load waits to begin;
    // then the last one the page reached or is loading (redirects, links).
    // An owner's load that the delegate refuses, or that stopLoading ends
    // before it began, leaves the address as it was. Empty before the first
    // load.
    const net::URLRequest& request() const { return asked_ ? *asked_ : request_; }
    std::string url() const { return request().url; }
    std::string title() const;
    // Forgets cached pages, cookies and stored data of every web view.
    static void clearCache();
    // Once no WebKit view is left, lets WebKit's processes end and waits up
    // to `seconds` for them: what they keep of the pages (storage, the
    // cache, the HSTS list) is then written, and nothing of theirs writes in
    // the home afterwards. False when a WebKit view still lives or they did
    // not end in time (they end with the process then); true at once where
    // WebKit never started. The next WebKit view starts them again.
    static bool endWebProcesses(double seconds);

    // --- scripts ---
    // Runs `script` in the page; `done` (optional) gets its result as text,
    // or the error, on a later turn of the run loop.
    using ScriptCallback = std::function<void(std::optional<std::string> result, foundation::OptError error)>;
    void evaluateJavaScript(const std::string& script, ScriptCallback done = {});

    // --- media settings (WebKit) ---
    void setMediaPlaybackRequiresUserAction(bool required);
    void setAllowsInlineMediaPlayback(bool allows);

    // --- what is shown ---
    // The page as last drawn, at the view's size (the placeholder headless);
    // none before anything was drawn.
    ui::ImagePtr snapshot() const;

    // --- hooks for tests and scripted runs ---
    // A click on a link to `url` (resolved against the page's URL) in the
    // page: offered to the delegate as LinkClicked on a later turn of the run
    // loop, followed when allowed. False when there is no page to click in.
    bool clickLink(const std::string& url);
    // Answers the headless back end gives to scripts (exact text); a script
    // not in the table answers "" (WebKit runs scripts for real).
    void setScriptAnswer(const std::string& script, const std::string& answer);
    void setScriptAnswers(std::map<std::string, std::string> answers);
    // Every script evaluated in this view, in order (both back ends).
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    // Whether the page of the last load has been drawn since that load
    // finished (headless: at once; WebKit: once a picture taken after the
    // load's end is in). A new load, or a failed one, clears it.
    bool hasDrawnLoadedPage() const { return pageDrawn_; }
    // The place a touch script names "page": the view's centre, once
    // hasDrawnLoadedPage(); nothing before (a script can wait for it).
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;

    // --- ui::View ---
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
    // A touch that moves more than kDragDistance points scrolls the page
    // with it; one that does not is a tap.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    bool scrollWheel(ui::Point p, double dx, double dy) override;
    void layoutSubviews() override;
    static constexpr double kDragDistance = 8.0;

    // --- what back ends call (main thread) ---
    // A navigation that wants to happen: answers whether it may go on. One
    // the page makes (`byPage`: links, redirects, scripts; not the owner's
    // loadRequest/loadHTMLString) to a file URL from an http(s) page is
    // refused here; then the delegate decides.
    bool offerNavigation(const net::URLRequest& request, NavigationType type, bool byPage);
    // The page now shows or loads `request` (after a redirect, a link).
    void noteRequest(const net::URLRequest& request) { request_ = request; }
    void loadStarted();
    void loadFinished();
    // The load that began and is in progress failed. While a newer load of
    // the owner's waits to begin, the owner hears it end as cancelled
    // (net::kURLErrorCancelled), as a load the newer one replaced; the newer
    // load goes on.
    void loadFailed(const foundation::Error& error);
    // The owner's latest load failed before it began: the page is now at its
    // address.
    void askedLoadFailed(const foundation::Error& error);
    // The back end has a new picture; the view redraws.
    void contentChanged();
    // A picture of the page taken after its load finished is in.
    void loadedPageDrawn();

private:
    void endLoad();
    void timedOut();

    Backend backend_;
    std::unique_ptr<WebViewBackend> impl_;
    std::weak_ptr<WebViewDelegate> delegate_;
    // What the page shows or loads, as the back end reports it; and the
    // owner's latest load while it has not begun.
    net::URLRequest request_;
    std::optional<net::URLRequest> asked_;
    bool loading_ = false;
    bool pageDrawn_ = false;
    // The time-out of the next load to start: the owner's request's, else
    // that of a page's own navigation.
    double nextTimeout_ = kPageLoadTimeout;
    static constexpr double kPageLoadTimeout = 60.0;
    std::vector<std::string> scripts_;
    std::map<std::string, std::string> answers_;
    // The touch in the page: where it began, and whether it drags.
    std::optional<ui::Point> touchStart_;
    bool dragging_ = false;
    friend class WebViewBackend;
};

// What a back end does for its view. Implementations live beside WebView.cpp.
class WebViewBackend {
public:
    explicit WebViewBackend(WebView& view) : view_(view) {}
    virtual ~WebViewBackend() = default;
    virtual void loadRequest(const net::URLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    virtual void stopLoading() = 0;
    // Ends the load in progress for good (nothing more of it is reported)
    // and keeps the owner's load that waits to begin.
    virtual void abandonLoad() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual std::string title() const = 0;
    // `done` must be called on a later turn of the run loop.
    virtual void evaluateJavaScript(const std::string& script, WebView::ScriptCallback done) = 0;
    virtual bool clickLink(const std::string& url) = 0;
    virtual void setMediaPlaybackRequiresUserAction(bool required) {}
    virtual void setAllowsInlineMediaPlayback(bool allows) {}
    // The page as last drawn (none before that), and drawing it into `rect`.
    virtual ui::ImagePtr snapshot() const = 0;
    virtual void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) = 0;
    virtual void resize(ui::Size size) {}
    // A tap at `p` (view coordinates).
    virtual void tap(ui::Point p) {}
    // Scrolls what lies under `p` (view coordinates) by (dx, dy) points.
    virtual void scroll(ui::Point p, double dx, double dy) {}

protected:
    WebView& view_;
    const std::map<std::string, std::string>& scriptAnswers() const { return view_.answers_; }
};

}  // namespace web
