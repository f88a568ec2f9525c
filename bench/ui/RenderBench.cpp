// Frames per second of the renderer drawing a full 640 x 960 window (the
// high-resolution phone) of image views and labels; the app needs 10. And
// the time to write such a frame as PNG (a snapshot), against cairo's own
// PNG writer.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/PngWriter.h"

namespace {

// Builds the scene the benchmarks in this file draw. Positions are in points on a 320 x 480
// screen, which at scale 2 gives 640 x 960 pixels. Subviews are added back to front: background,
// character, icons, labels.
std::shared_ptr<ui::Window> buildScreen() {
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    auto w = std::make_shared<ui::Window>();
    w->setBackgroundColor(ui::Color::white());
    // A full-screen background picture, as the character screen has.
    auto background = ui::drawImage(ui::Size{320, 480}, true, 2.0, [](ui::GraphicsContext& ctx) {
        // 48 bands of 10 points cover the 480 points of height; red climbs from 0 to 47/48 while
        // blue falls from 1 to 1/48.
        for (int i = 0; i < 48; ++i) {
            ctx.setFillColor(ui::Color::rgb(i / 48.0, 0.5, 1.0 - i / 48.0));
            ctx.fillRect(ui::Rect(0, i * 10, 320, 10));
        }
    });
    auto bg = std::make_shared<ui::ImageView>(background);
    w->addSubview(bg);
    // A frame of the character, scaled to fill.
    auto frame = ui::drawImage(ui::Size{160, 240}, false, 2.0, [](ui::GraphicsContext& ctx) {
        // An alpha of 0.9 makes the picture translucent, so it has to be blended with the bands
        // behind it.
        ctx.setFillColor(ui::Color::rgb(0.9, 0.6, 0.2, 0.9));
        ctx.fillRect(ui::Rect(20, 20, 120, 200));
    });
    auto cat = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 480));
    cat->setImage(frame);
    // 160 x 240 and 320 x 480 share the ratio 2:3, so the aspect fit doubles the picture and
    // leaves no bars.
    cat->setContentMode(ui::ContentMode::ScaleAspectFit);
    w->addSubview(cat);
    // Twelve buttons' images and six labels.
    auto icon = ui::drawImage(ui::Size{44, 44}, false, 2.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::rgb(0.2, 0.4, 0.8));
        ctx.fillRect(ui::Rect(4, 4, 36, 36));
    });
    for (int i = 0; i < 12; ++i) {
        auto v = std::make_shared<ui::ImageView>(icon);
        // Two rows of six: i = 7 gives x = 30 + 1 * 52 = 82 and y = 440. Icons 44 points wide at a
        // step of 52 stay 8 points apart.
        v->setCenter(ui::Point{30.0 + (i % 6) * 52, i < 6 ? 40.0 : 440.0});
        w->addSubview(v);
    }
    for (int i = 0; i < 6; ++i) {
        // Tops run from 80 to 330 in steps of 50, so the labels lie between the icon rows, which
        // end at 62 and start at 418.
        auto l = std::make_shared<ui::Label>(ui::Rect(10, 80 + i * 50, 300, 40));
        l->setText("Label number " + std::to_string(i + 1) + ": Zibbo says hi");
        l->setFont(ui::Font::boldSystemFont(18));
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setShadowColor(ui::Color::black(0.5));
        l->setShadowOffset(ui::Size{0, 1});
        w->addSubview(l);
    }
    return w;
}

void BM_RenderFullWindow(benchmark::State& state) {
    auto w = buildScreen();
    // One surface serves every iteration, so its allocation is not timed. Its size must stay the
    // window's 320 x 480 points times the 2.0 passed to the renderer.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960);
    for (auto _ : state) {
        ui::Renderer::renderInto(surface, *w, 2.0);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RenderFullWindow)->Unit(benchmark::kMillisecond);

void BM_SnapshotPng(benchmark::State& state) {
    auto w = buildScreen();
    // Rendered once before the loop, so that only the PNG encoding is timed.
    auto frame = ui::Renderer::renderWindow(*w);
    size_t bytes = 0;
    for (auto _ : state) bytes = frame->pngData().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotPng)->Unit(benchmark::kMillisecond);

void BM_CairoPng(benchmark::State& state) {
    auto w = buildScreen();
    auto frame = ui::Renderer::renderWindow(*w);
    // Declared outside the loop because the size of the last PNG is reported after it.
    std::string png;
    for (auto _ : state) png = ui::cairoPng(frame->surface());
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_CairoPng)->Unit(benchmark::kMillisecond);

}  // namespace
