#include "platform/web/WebView.h"

#include "platform/foundation/Context.h"

namespace web {

namespace {
struct DefaultBackend {
    WebView::Backend value = WebView::Backend::Headless;
};

// Placeholder until the back ends land: every load fails.
class NullBackend : public WebViewBackend {
public:
    using WebViewBackend::WebViewBackend;
    void loadRequest(const net::URLRequest&) override {}
    void loadHTMLString(const std::string&, const std::string&) override {}
    void stopLoading() override {}
    void reload() override {}
    bool canGoBack() const override { return false; }
    void goBack() override {}
    std::string title() const override { return {}; }
    void evaluateJavaScript(const std::string&, WebView::ScriptCallback) override {}
    bool clickLink(const std::string&) override { return false; }
    ui::ImagePtr snapshot() const override { return {}; }
};
}  // namespace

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
bool WebView::isWebKitAvailable() { return false; }

WebView::WebView(const ui::Rect& frame, Backend backend) : ui::View(frame), backend_(Backend::Headless) {
    impl_ = std::make_unique<NullBackend>(*this);
}
WebView::~WebView() = default;

void WebView::loadRequest(const net::URLRequest& request) { impl_->loadRequest(request); }
void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) { impl_->loadHTMLString(html, baseURL); }
void WebView::stopLoading() { impl_->stopLoading(); }
void WebView::reload() { impl_->reload(); }
bool WebView::canGoBack() const { return impl_->canGoBack(); }
void WebView::goBack() { impl_->goBack(); }
std::string WebView::title() const { return impl_->title(); }
void WebView::clearCache() {}
void WebView::evaluateJavaScript(const std::string& script, ScriptCallback done) {
    scripts_.push_back(script);
    impl_->evaluateJavaScript(script, std::move(done));
}
void WebView::setMediaPlaybackRequiresUserAction(bool required) { impl_->setMediaPlaybackRequiresUserAction(required); }
void WebView::setAllowsInlineMediaPlayback(bool allows) { impl_->setAllowsInlineMediaPlayback(allows); }
ui::ImagePtr WebView::snapshot() const { return impl_->snapshot(); }
bool WebView::clickLink(const std::string& url) { return impl_->clickLink(url); }
void WebView::setScriptAnswer(const std::string& script, const std::string& answer) { answers_[script] = answer; }
void WebView::setScriptAnswers(std::map<std::string, std::string> answers) { answers_ = std::move(answers); }
void WebView::draw(ui::GraphicsContext&, const ui::Rect&) {}
void WebView::touchesBegan(const ui::TouchSet&, const ui::Event&) {}
void WebView::touchesEnded(const ui::TouchSet&, const ui::Event&) {}
void WebView::layoutSubviews() {}
bool WebView::offerNavigation(const net::URLRequest& request, NavigationType type) {
    auto d = delegate();
    return !d || d->shouldStartLoad(*this, request, type);
}
void WebView::loadStarted() {}
void WebView::loadFinished() {}
void WebView::loadFailed(const foundation::Error&) {}
void WebView::contentChanged() { setNeedsDisplay(); }
void WebView::beginLoad(double) {}
void WebView::endLoad() {}

}  // namespace web
