// The headless page view: pages over our HTTP client or from files, every
// navigation and redirect offered to the view's delegate, scripts answered
// from the view's table, and a placeholder picture (a frame, the title and
// the address, for a page from the app's files only that it is one, and a
// note that pages are drawn in the window). Main thread only; everything it reports comes from the run loop.

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/web/Backends.h"
#include "platform/web/CookieStore.h"

namespace web {

namespace {

constexpr size_t kMaxPageBytes = 32u << 20;

std::string titleOf(const std::string& html) {
    const std::string lower = foundation::asciiLower(html);
    auto open = lower.find("<title");
    if (open == std::string::npos) return {};
    open = lower.find('>', open);
    if (open == std::string::npos) return {};
    auto close = lower.find("</title", open);
    if (close == std::string::npos) return {};
    std::string t = html.substr(open + 1, close - open - 1);
    auto b = t.find_first_not_of(" \t\r\n");
    auto e = t.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}

// The address as the placeholder shows it: without its query or fragment,
// which carry the user's id and tokens; a page from the app's files (a file,
// or text with a folder as its base) is said to be one, since neither a
// file's or folder's name (index.html, resources/) nor where it lies on this
// machine tells a user anything.
std::string shownAddress(const std::string& url) {
    if (url.empty()) return "about:blank";
    const std::string address = net::URLParts::withoutQuery(url);
    if (!foundation::startsWithIgnoringAsciiCase(address, "file:")) return address;
    return "a page from the app's files";
}

// What the placeholder says of the page it stands for.
constexpr const char* kPlaceholderNote = "Web pages are drawn in the window; run under xvfb-run to see them";

// The top right corner that the placeholder's text keeps clear of: screens
// put their close button over a page there.
double closeCorner(double width) { return std::clamp(width * 0.15, 44.0, 96.0); }

class HeadlessBackend final : public WebViewBackend, public net::URLConnectionDelegate, public foundation::RunLoopTarget {
public:
    explicit HeadlessBackend(WebView& view) : WebViewBackend(view) {}
    ~HeadlessBackend() override { connection_.reset(); }

    void loadRequest(const net::URLRequest& request) override { navigate(request, NavigationType::Other, false, History::Push); }

    void loadHTMLString(const std::string& html, const std::string& baseURL) override {
        net::URLRequest request;
        request.url = baseURL.empty() ? "about:blank" : baseURL;
        schedule([this, request, html] {
            if (!view_.offerNavigation(request, NavigationType::Other, false)) return;
            stopConnection();
            view_.noteRequest(request);
            const auto load = ++generation_;
            view_.loadStarted();
            if (load != generation_) return;  // the delegate stopped it or loaded another page
            showPage(request, html, History::Push);
        });
    }

    void stopLoading() override {
        stopConnection();
        cancelPrevious("navigate");
        ++generation_;
    }

    // The owner's load waits in the "navigate" call.
    void abandonLoad() override { stopConnection(); }

    void reload() override {
        if (page_.url.empty()) return;
        navigate(page_, NavigationType::Reload, true, History::Keep);
    }

    bool canGoBack() const override { return history_.size() > 1; }

    void goBack() override {
        if (!canGoBack()) return;
        navigate(history_[history_.size() - 2], NavigationType::BackForward, true, History::Back);
    }

    std::string title() const override { return title_; }

    void evaluateJavaScript(const std::string& script, WebView::ScriptCallback done) override {
        if (!done) return;
        auto it = scriptAnswers().find(script);
        std::string answer = it == scriptAnswers().end() ? std::string() : it->second;
        RunLoopTarget::performAfter("script", 0, [done = std::move(done), answer] { done(answer, std::nullopt); });
    }

    bool clickLink(const std::string& url) override {
        if (page_.url.empty()) return false;
        net::URLRequest request;
        request.url = resolveURL(page_.url, url);
        navigate(request, NavigationType::LinkClicked, true, History::Push);
        return true;
    }

    ui::ImagePtr snapshot() const override {
        if (size_.width <= 0 || size_.height <= 0) return {};
        return ui::drawImage(size_, true, 0, [this](ui::GraphicsContext& ctx) {
            const_cast<HeadlessBackend*>(this)->draw(ctx, {{0, 0}, size_});
        });
    }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override {
        ctx.setFillColor(ui::Color::white());
        ctx.fillRect(rect);
        ctx.setStrokeColor(ui::Color::gray());
        ctx.setLineWidth(2);
        ctx.strokeRect({{rect.origin.x + 1, rect.origin.y + 1}, {rect.size.width - 2, rect.size.height - 2}});
        ctx.setFillColor(ui::Color::darkGray());
        double y = rect.origin.y + 12;
        const double w = std::max(0.0, rect.size.width - 24 - closeCorner(rect.size.width));
        if (!title_.empty()) {
            auto s = ctx.drawText(title_, {{rect.origin.x + 12, y}, {w, 40}}, ui::Font::boldSystemFont(16),
                                  ui::TextAlignment::Left, ui::LineBreakMode::TruncateTail, 1);
            y += s.height + 6;
        }
        const ui::Font small = ui::Font::systemFont(12);
        auto address = ctx.drawText(shownAddress(page_.url), {{rect.origin.x + 12, y}, {w, 60}}, small,
                                    ui::TextAlignment::Left, ui::LineBreakMode::CharWrap, 3);
        y += address.height + 12;
        // Where the page itself is seen, below, where the view has room for it.
        const ui::Rect note{{rect.origin.x + 12, y}, {w, 48}};
        if (note.origin.y + note.size.height > rect.origin.y + rect.size.height - 4) return;
        ctx.setFillColor(ui::Color::gray());
        ctx.drawText(kPlaceholderNote, note, small, ui::TextAlignment::Left, ui::LineBreakMode::WordWrap, 3);
    }

    void resize(ui::Size size) override { size_ = size; }

    // --- URLConnectionDelegate ---
    std::optional<net::URLRequest> willSendRequest(net::URLConnection&, const net::URLRequest& offered,
                                                   const net::URLResponse& redirectResponse) override {
        auto keep = view_.weak_from_this().lock();
        CookieStore::shared().takeCookiesFromResponse(redirectResponse.url, redirectResponse.headers);
        const net::URLRequest proposed = withCookies(offered);
        if (!view_.offerNavigation(proposed, NavigationType::Other, true)) {
            stopConnection();
            view_.loadFailed({kWebErrorDomain, kWebErrorFrameLoadInterrupted, "The redirect was refused."});
            return std::nullopt;
        }
        view_.noteRequest(proposed);
        return proposed;
    }

    void didReceiveResponse(net::URLConnection& connection, const net::URLResponse& response) override {
        CookieStore::shared().takeCookiesFromResponse(response.url, response.headers);
        body_.clear();
    }

    void didReceiveData(net::URLConnection&, std::string_view bytes) override {
        if (body_.size() + bytes.size() > kMaxPageBytes) {
            auto keep = view_.weak_from_this().lock();
            stopConnection();
            view_.loadFailed({net::kURLErrorDomain, net::kURLErrorBadServerResponse, "The page is too large."});
            return;
        }
        body_.append(bytes);
    }

    void didFailWithError(net::URLConnection&, const foundation::Error& error) override {
        auto keep = view_.weak_from_this().lock();
        stopConnection();
        view_.loadFailed(error);
    }

    void didFinishLoading(net::URLConnection& connection) override {
        auto keep = view_.weak_from_this().lock();
        net::URLRequest request = connection.currentRequest();
        stopConnection();
        showPage(request, std::move(body_), history_mode_);
    }

private:
    enum class History { Push, Keep, Back };

    // The request with the jar's cookies for its URL (and no others).
    static net::URLRequest withCookies(net::URLRequest request) {
        request.headers.remove("Cookie");
        const std::string cookie = CookieStore::shared().cookieHeaderForURL(request.url);
        if (!cookie.empty()) request.headers.set("Cookie", cookie);
        return request;
    }

    void schedule(std::function<void()> fn) {
        RunLoopTarget::performAfter("navigate", 0, [this, fn = std::move(fn)] {
            auto keep = view_.weak_from_this().lock();
            fn();
        });
    }

    void navigate(const net::URLRequest& request, NavigationType type, bool byPage, History mode) {
        schedule([this, request, type, byPage, mode] {
            if (!view_.offerNavigation(request, type, byPage)) return;
            stopConnection();
            start(request, mode);
        });
    }

    void start(const net::URLRequest& request, History mode) {
        history_mode_ = mode;
        view_.noteRequest(request);
        const auto load = ++generation_;
        view_.loadStarted();
        if (load != generation_) return;  // the delegate stopped it or loaded another page
        const std::string scheme = urlScheme(request.url);
        if (scheme == "http" || scheme == "https") {
            body_.clear();
            connection_ = net::URLConnection::start(withCookies(request), this).valueOr(nullptr);
            if (!connection_)
                view_.loadFailed({net::kURLErrorDomain, net::kURLErrorBadURL, "The address cannot be loaded."});
        } else if (scheme == "file") {
            const std::string path = filePathOfURL(request.url);
            auto text = path.empty() ? foundation::ErrorOr<std::string>(std::string()) : foundation::readFile(path);
            if (path.empty() || text.isError()) {
                view_.loadFailed({kWebErrorDomain, kWebErrorFileNotFound, "The file cannot be read."});
                return;
            }
            showPage(request, text.releaseValue(), mode);
        } else if (request.url == "about:blank") {
            showPage(request, "", mode);
        } else {
            view_.loadFailed({kWebErrorDomain, kWebErrorCannotShowURL, "The address cannot be shown."});
        }
    }

    void showPage(const net::URLRequest& request, std::string html, History mode) {
        page_ = request;
        title_ = titleOf(html);
        html_ = std::move(html);
        if (mode == History::Push) history_.push_back(request);
        else if (mode == History::Back && !history_.empty()) history_.pop_back();
        if (!history_.empty() && mode != History::Push) history_.back() = request;
        view_.loadFinished();
    }

    void stopConnection() {
        if (!connection_) return;
        // The connection may be calling us now; it is released on a later turn.
        connection_->cancel();
        retired_.push_back(std::move(connection_));
        RunLoopTarget::performAfter("release", 0, [this] { retired_.clear(); });
    }

    net::URLRequest page_;
    std::uint64_t generation_ = 0;
    std::string html_;
    std::string title_;
    std::string body_;
    History history_mode_ = History::Push;
    std::vector<net::URLRequest> history_;
    std::unique_ptr<net::URLConnection> connection_;
    std::vector<std::unique_ptr<net::URLConnection>> retired_;
    ui::Size size_;
};

}  // namespace

std::unique_ptr<WebViewBackend> makeHeadlessBackend(WebView& view) { return std::make_unique<HeadlessBackend>(view); }

}  // namespace web
