#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace ui {

// A desktop window (SDL2) that shows a Window as the renderer draws it, at
// the device's size times its scale times `zoom`, made smaller, keeping its
// shape, where that does not fit the display's usable area (without the
// desktop's panels and the window's frame); it opens in the middle of that
// area. The user may resize it: the picture is scaled to fit, keeping its
// shape, with bars beside or above and below it. It turns the mouse into
// touches (left button: one finger; at the point under the pointer, however
// the picture is scaled) and typed text into keyboard input for the first
// responder; the mouse wheel scrolls the view under the pointer.
// It serves itself from the main run loop 60 times a second and redraws only
// when something changed or animations run.
// Where no display exists, open() answers an error and nothing else needs it.
class DesktopWindow {
public:
    static constexpr const char* kErrorDomain = "ui.desktop";
    enum ErrorCode : long { kCannotOpen = 1 };

    static foundation::ErrorOr<std::unique_ptr<DesktopWindow>> open(std::shared_ptr<Window> window, double zoom);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Serves pending desktop events and presents a new frame when needed.
    void pump();
    // Presents a new frame now.
    void present();
    // Run when the user closes the desktop window.
    void setOnClose(std::function<void()> fn) { onClose_ = std::move(fn); }
    bool isClosed() const { return closed_; }
    // Run when the user minimises the desktop window (false) and when it
    // comes back from that (true).
    void setOnShownChange(std::function<void(bool shown)> fn) { onShownChange_ = std::move(fn); }
    bool isMinimized() const { return minimized_; }
    // Run when the desktop window gains the keyboard focus (true) and loses
    // it (false), while it is not minimised.
    void setOnFocusChange(std::function<void(bool focused)> fn) { onFocusChange_ = std::move(fn); }
    // Run when the mouse's left button goes down in the window, with where
    // the touch lands, in points, before the app's window takes the touch.
    void setOnTouchDown(std::function<void(Point at)> fn) { onTouchDown_ = std::move(fn); }
    // The SDL window id (for events a test pushes; their positions are in
    // window pixels, as the desktop reports them).
    unsigned windowId() const;
    // Pixels of the picture per point.
    double pixelsPerPoint() const { return scale_; }
    int framesPresented() const { return frames_; }
    // What the desktop window shows now, read back from it in window pixels
    // (its scale: window pixels per point).
    ImagePtr shownPicture() const;

private:
    DesktopWindow() = default;
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    std::shared_ptr<Window> window_;
    double scale_ = 1;
    bool closed_ = false;
    bool mouseDown_ = false;
    uint64_t lastGeneration_ = 0;
    int frames_ = 0;
    foundation::RunLoop::TimerId timer_ = 0;
    std::function<void()> onClose_;
    std::function<void(bool)> onShownChange_;
    std::function<void(bool)> onFocusChange_;
    std::function<void(Point)> onTouchDown_;
    bool minimized_ = false;
};

}  // namespace ui
