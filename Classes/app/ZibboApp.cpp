/*
 * Installs the delegate on the shared application only after the context has started, and on
 * destruction removes it only if it is still the one installed there, so a delegate set by someone
 * else stays.
 */
#include "Classes/app/ZibboApp.h"

#include "platform/ui/Window.h"

ZibboApp::ZibboApp(AppContextOptions options) : context_(std::move(options)) {}

ZibboApp::~ZibboApp() {
    auto& app = ui::Application::shared();
    if (delegate_ && app.delegate() == delegate_) app.setDelegate({});
    delegate_.reset();
}

std::shared_ptr<PurrvoViewController> ZibboApp::mainScreen() {
    auto d = PurrvoAppDelegate::getDelegate();
    return d ? d->getMainViewController() : nullptr;
}

foundation::ErrorOr<void> ZibboApp::start() {
    // A second start after a successful one changes nothing; after a failed one it tries again.
    if (delegate_) return {};
    ZB_TRY(context_.start());
    delegate_ = std::make_shared<PurrvoAppDelegate>();
    ui::Application::shared().setDelegate(delegate_);
    return {};
}
