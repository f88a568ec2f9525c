#include "Classes/shell/WindowSnapshots.h"

#include <cstdio>
#include <fstream>

#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

WindowSnapshots::WindowSnapshots(fs::path dir, std::function<ui::Window*()> window)
    : dir_(std::move(dir)), window_(std::move(window)) {}

WindowSnapshots::~WindowSnapshots() {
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
    if (!force && now - lastWritten_ < kMinInterval - 1e-9) return;
    ui::Window* window = window_ ? window_() : nullptr;
    if (!window) return;
    auto image = ui::Renderer::renderWindow(*window);
    if (!image) return;
    pending_ = false;
    std::string png = image->pngData();
    if (png.empty() || png == last_) return;
    char name[64];
    std::snprintf(name, sizeof name, "shot-%04d-t%07.2f.png", count_ + 1, now - start_);
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out) {
        if (!error_) error_ = foundation::Error{"zibbo.snapshots", 0, "cannot write " + (dir_ / name).string()};
        return;
    }
    last_ = std::move(png);
    lastWritten_ = now;
    ++count_;
}
