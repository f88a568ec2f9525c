/*
 * Writes a numbered series of PNG pictures of a window as it changes. A repeating main-loop timer
 * drives frame(), which holds a pending flag from the moment a change is seen until a picture has
 * been rendered, so the rate limit delays a change instead of dropping it. start() comes first, as
 * it sets the zero for the times in the names; finish() stops the timer and takes a last look past
 * the limit.
 */
#include "Classes/shell/WindowSnapshots.h"

#include <cstdio>

#include "platform/foundation/Files.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

WindowSnapshots::WindowSnapshots(fs::path dir, std::function<ui::Window*()> window)
    : dir_(std::move(dir)), window_(std::move(window)) {}

WindowSnapshots::~WindowSnapshots() {
    // The timer's callback holds a bare `this`, so it must not outlive the object.
    if (timer_) foundation::RunLoop::main().invalidate(timer_);
}

void WindowSnapshots::start() {
    auto& loop = foundation::RunLoop::main();
    start_ = loop.now();
    pending_ = true;  // the first frame is always written
    if (timer_) loop.invalidate(timer_);
    timer_ = loop.scheduleTimer(kFrameInterval, true, [this] { frame(false); }, this);
    frame(false);
}

void WindowSnapshots::finish() {
    if (timer_) foundation::RunLoop::main().invalidate(timer_);
    timer_ = 0;
    frame(true);
}

void WindowSnapshots::frame(bool force) {
    const std::uint64_t generation = ui::View::displayGeneration();
    if (generation != lastGeneration_ || ui::View::anyAnimationRunning()) pending_ = true;
    lastGeneration_ = generation;
    if (!pending_) return;
    const double now = foundation::RunLoop::main().now();
    // The small tolerance absorbs rounding: six frames of 1/60 s may add up to a hair under 0.1,
    // and the picture would slip to the seventh.
    if (!force && now - lastWritten_ < kMinInterval - 1e-9) return;
    ui::Window* window = window_ ? window_() : nullptr;
    if (!window) return;
    auto image = ui::Renderer::renderWindow(*window);
    if (!image) return;
    // The returns above leave the change pending for the next frame; from here it counts as
    // handled, even when the bytes equal the last picture.
    pending_ = false;
    std::string png = image->pngData();
    if (png.empty() || png == last_) return;
    char name[64];
    // The first picture, 1.5 s after start(), is "shot-0001-t0001.50.png".
    std::snprintf(name, sizeof name, "shot-%04d-t%07.2f.png", count_ + 1, now - start_);
    // A snapshot can be taken again: it need not wait for the disk.
    if (auto written = foundation::writeFileAtomically(dir_ / name, png, 0644, foundation::Durability::Unsynced);
        written.isError()) {
        if (!error_) error_ = written.releaseError();
        return;
    }
    last_ = std::move(png);
    lastWritten_ = now;
    ++count_;
}
