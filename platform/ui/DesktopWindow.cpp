#include "platform/ui/DesktopWindow.h"

#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/ui/PixelBuffers.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace ui {

namespace {

struct WindowSize {
    int width = 1;
    int height = 1;
};

// A window of `width` x `height` pixels, made smaller, keeping its shape, to
// fit within `roomWidth` x `roomHeight` (none: as it is); never larger.
WindowSize fitWithin(double width, double height, std::optional<std::pair<int, int>> room) {
    double fit = 1;
    if (room) fit = std::min({1.0, std::max(1, room->first) / width, std::max(1, room->second) / height});
    return {std::max(1, static_cast<int>(std::floor(width * fit + 1e-9))),
            std::max(1, static_cast<int>(std::floor(height * fit + 1e-9)))};
}

}  // namespace

struct DesktopWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;  // picture pixels
    ~Sdl() {
        if (surface) cairo_surface_destroy(surface);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Nothing else in the process uses SDL: let it go altogether.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
};

foundation::ErrorOr<std::unique_ptr<DesktopWindow>> DesktopWindow::open(std::shared_ptr<Window> window, double zoom) {
    auto fail = [](const std::string& why) { return foundation::Error{kErrorDomain, kCannotOpen, why}; };
    if (!window) return fail("no window to show");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The app keeps the idle timer itself; the desktop's screen saver stays.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("no display: ") + SDL_GetError());
    std::unique_ptr<DesktopWindow> dw(new DesktopWindow());
    dw->sdl_ = std::make_unique<Sdl>();
    dw->window_ = std::move(window);
    dw->scale_ = Screen::scale();
    Rect b = dw->window_->bounds();
    Sdl& s = *dw->sdl_;
    s.width = static_cast<int>(std::lround(b.width() * dw->scale_));
    s.height = static_cast<int>(std::lround(b.height() * dw->scale_));
    if (zoom <= 0) zoom = 1;
    // The display's usable area (without the desktop's panels), where one
    // can be told.
    SDL_Rect usable{0, 0, 0, 0};
    const bool knowsUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    const double wantedWidth = s.width * zoom, wantedHeight = s.height * zoom;
    WindowSize size = fitWithin(wantedWidth, wantedHeight,
                                knowsUsable ? std::optional(std::pair(usable.w, usable.h)) : std::nullopt);
    s.window = SDL_CreateWindow("Zibbo", knowsUsable ? usable.x + (usable.w - size.width) / 2 : SDL_WINDOWPOS_CENTERED,
                                knowsUsable ? usable.y + (usable.h - size.height) / 2 : SDL_WINDOWPOS_CENTERED,
                                size.width, size.height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!s.window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    // A window manager's frame around the window takes room of the usable
    // area too: the window shrinks again to leave it room.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (knowsUsable && SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right) == 0 &&
        top + left + bottom + right > 0) {
        size = fitWithin(wantedWidth, wantedHeight, std::pair(usable.w - left - right, usable.h - top - bottom));
        SDL_SetWindowSize(s.window, size.width, size.height);
        SDL_SetWindowPosition(s.window, usable.x + left + (usable.w - left - right - size.width) / 2,
                              usable.y + top + (usable.h - top - bottom - size.height) / 2);
    }
    // The picture is scaled smoothly to the window's size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) return fail(std::string("cannot draw: ") + SDL_GetError());
    // The picture fills the window keeping its shape: a window the user
    // gives another shape shows bars beside or above and below it. Mouse
    // positions arrive in picture pixels whatever the window's size.
    SDL_RenderSetLogicalSize(s.renderer, s.width, s.height);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s.width, s.height);
    if (!s.texture) return fail(std::string("cannot draw: ") + SDL_GetError());
    s.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
    SDL_StartTextInput();
    DesktopWindow* raw = dw.get();
    dw->timer_ = foundation::RunLoop::main().scheduleTimer(1.0 / 60, true, [raw] { raw->pump(); }, raw);
    dw->present();
    return dw;
}

DesktopWindow::~DesktopWindow() {
    if (timer_) foundation::RunLoop::main().invalidate(timer_);
    foundation::RunLoop::main().cancelAll(this);
}

unsigned DesktopWindow::windowId() const { return sdl_ && sdl_->window ? SDL_GetWindowID(sdl_->window) : 0; }

ImagePtr DesktopWindow::shownPicture() const {
    if (!sdl_ || closed_) return nullptr;
    Sdl& s = *sdl_;
    // The picture is composed again and read back before it is presented
    // (after presenting, the back buffer's content is undefined).
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    // Read in window pixels, bars and all: the renderer's logical scaling
    // off meanwhile.
    SDL_RenderSetLogicalSize(s.renderer, 0, 0);
    SDL_RenderSetScale(s.renderer, 1, 1);
    cairo_surface_t* out = newImageSurface(w, h);
    cairo_surface_flush(out);
    int rc = SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(out),
                                  cairo_image_surface_get_stride(out));
    cairo_surface_mark_dirty(out);
    SDL_RenderSetLogicalSize(s.renderer, s.width, s.height);
    SDL_RenderPresent(s.renderer);
    ImagePtr img = rc == 0 ? Image::withSurface(out, w / window_->bounds().width()) : nullptr;
    cairo_surface_destroy(out);
    return img;
}

void DesktopWindow::present() {
    if (closed_) return;
    Sdl& s = *sdl_;
    lastGeneration_ = View::displayGeneration();
    Renderer::renderInto(s.surface, *window_, scale_);
    SDL_UpdateTexture(s.texture, nullptr, cairo_image_surface_get_data(s.surface),
                      cairo_image_surface_get_stride(s.surface));
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    ++frames_;
}

void DesktopWindow::pump() {
    if (closed_) return;
    auto keep = window_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    lastGeneration_ = 0;
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimized_) {
                    minimized_ = true;
                    if (mouseDown_) {
                        mouseDown_ = false;
                        window_->cancelAllTouches();
                    }
                    if (onShownChange_) onShownChange_(false);
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && minimized_) {
                    minimized_ = false;
                    lastGeneration_ = 0;
                    if (onShownChange_) onShownChange_(true);
                } else if ((e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                            e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
                           !minimized_) {
                    if (onFocusChange_) onFocusChange_(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                }
                break;
            case SDL_MOUSEWHEEL: {
                // Points the content moves by per notch of the wheel.
                constexpr double kPointsPerNotch = 40;
                const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                // The wheel turned away from the user (positive y) shows what
                // lies above: the content moves down.
                const double dx = e.wheel.preciseX * flip * kPointsPerNotch;
                const double dy = -e.wheel.preciseY * flip * kPointsPerNotch;
                if (!mouseDown_ && (dx != 0 || dy != 0)) {
                    // The pointer comes in window pixels (not turned into
                    // picture pixels as for the buttons).
                    float x = 0, y = 0;
                    SDL_RenderWindowToLogical(sdl_->renderer, e.wheel.mouseX, e.wheel.mouseY, &x, &y);
                    window_->sendWheel(Point{x / scale_, y / scale_}, dx, dy);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                    mouseDown_ = true;
                    const Point at{e.button.x / scale_, e.button.y / scale_};
                    if (onTouchDown_) onTouchDown_(at);
                    window_->touchDown(at);
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown_) window_->touchMove(Point{e.motion.x / scale_, e.motion.y / scale_});
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                    mouseDown_ = false;
                    window_->touchUp(Point{e.button.x / scale_, e.button.y / scale_});
                }
                break;
            case SDL_TEXTINPUT:
                if (auto* f = dynamic_cast<TextField*>(window_->firstResponder())) f->insertText(e.text.text);
                else if (auto* t = dynamic_cast<TextView*>(window_->firstResponder())) t->insertText(e.text.text);
                break;
            case SDL_KEYDOWN: {
                Responder* r = window_->firstResponder();
                if (e.key.keysym.sym == SDLK_BACKSPACE) {
                    if (auto* f = dynamic_cast<TextField*>(r)) f->deleteBackward();
                    else if (auto* t = dynamic_cast<TextView*>(r)) t->deleteBackward();
                } else if (e.key.keysym.sym == SDLK_RETURN) {
                    if (auto* f = dynamic_cast<TextField*>(r)) f->returnKey();
                    else if (auto* t = dynamic_cast<TextView*>(r)) t->insertText("\n");
                }
                break;
            }
            default: break;
        }
        if (closed_) break;
    }
    if (closed_) {
        if (timer_) foundation::RunLoop::main().invalidate(timer_);
        timer_ = 0;
        if (mouseDown_) window_->cancelAllTouches();
        if (onClose_) {
            // Told after this pass, so the owner may free the desktop window.
            auto fn = onClose_;
            foundation::RunLoop::main().performAfter(this, "close", 0, fn);
        }
        return;
    }
    if (View::displayGeneration() != lastGeneration_ || View::anyAnimationRunning()) present();
}

}  // namespace ui
