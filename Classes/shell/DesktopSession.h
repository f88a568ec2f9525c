#pragma once

// The app in a desktop window: shows the app's window through ui::DesktopWindow
// (the mouse makes touches) and turns what the desktop does with it into the
// application's life cycle, as a phone does with the app: minimising resigns
// active and enters the background, restoring enters the foreground and
// becomes active again; losing the keyboard focus to another window resigns
// active and gaining it becomes active again; closing ends the run (the owner
// takes the terminate path). It keeps where and when the mouse last touched
// the screen. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/ErrorOr.h"
#include "platform/ui/DesktopWindow.h"

class DesktopSession {
public:
    // Opens the desktop window for `window`; an error where no display is.
    static foundation::ErrorOr<std::unique_ptr<DesktopSession>> open(std::shared_ptr<ui::Window> window, double zoom,
                                                                     std::function<void()> onClose);

    ui::DesktopWindow& desktopWindow() const { return *desktop_; }
    bool isClosed() const { return desktop_->isClosed(); }

    // The mouse's latest touch: where it landed (points) and when (the main
    // run loop's clock).
    struct MouseTouch {
        ui::Point at;
        double time = 0;
    };
    const std::optional<MouseTouch>& lastMouseTouch() const { return lastMouseTouch_; }

private:
    DesktopSession() = default;
    std::unique_ptr<ui::DesktopWindow> desktop_;
    std::optional<MouseTouch> lastMouseTouch_;
};
