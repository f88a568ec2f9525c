#include "Classes/shell/DesktopSession.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

foundation::ErrorOr<std::unique_ptr<DesktopSession>> DesktopSession::open(std::shared_ptr<ui::Window> window,
                                                                          double zoom, std::function<void()> onClose) {
    auto desktop = ZB_TRY(ui::DesktopWindow::open(std::move(window), zoom));
    std::unique_ptr<DesktopSession> session(new DesktopSession());
    desktop->setOnShownChange([](bool shown) {
        auto& app = ui::Application::shared();
        if (shown) {
            app.enterForeground();
            app.becomeActive();
        } else {
            app.resignActive();
            app.enterBackground();
        }
    });
    // Another window taking the focus (the browser of a login, say) leaves
    // the app on screen but not in use, as a phone's app under a system
    // sheet: it resigns active, and becomes active again with the focus.
    desktop->setOnFocusChange([](bool focused) {
        auto& app = ui::Application::shared();
        if (focused) app.becomeActive();
        else app.resignActive();
    });
    // The session owns the desktop window, which holds this callback.
    desktop->setOnTouchDown([self = session.get()](ui::Point at) {
        self->lastMouseTouch_ = MouseTouch{at, foundation::RunLoop::main().now()};
    });
    desktop->setOnClose(std::move(onClose));
    session->desktop_ = std::move(desktop);
    return session;
}
