// Frames per second of the main screen's frame on the tablet profile: the cat
// (a 768 x 1024 rest frame drawn by the art tools), the record, info and
// action buttons and the count-down label, rendered by the window renderer
// as the screen and the session recorder render it. The app needs 10.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Classes/character/MewzieViewController.h"
#include "Classes/character/SoundAnimation.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "tools/zibbo-art/ZibboCat.h"
#include "tools/zibbo-art/ZibboImages.h"
#include "tools/zibbo-art/ZibboRender.h"

namespace {

namespace fs = std::filesystem;

// A home, resources and frame store of the benchmark's own, removed at the end.
struct World {
    fs::path root = fs::temp_directory_path() / ("zb-bench-screen-" + std::to_string(::getpid()));
    foundation::Context::Scope scope;

    World() {
        fs::create_directories(root);
        foundation::AppHome::setResources(root / "resources");
        if (foundation::AppHome::setHome(root / "home").isError()) std::abort();
        foundation::RunLoop::main().useManualClock(0.0);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
        fs::create_directories(root / "resources");
        for (const auto& image : zibboart::screenImages())
            zibboart::writeFile(root / "resources" / image.name, image.data);
        const std::string zones = zibboart::touchZonesJson();
        zibboart::writeFile(root / "resources" / MewzieViewController::kTouchZonesFile,
                            zibboart::Bytes(zones.begin(), zones.end()));
        SoundAnimation::setAnimationsBasePathOverride((root / "frames").string());
        // The rest frame: the first frame of "talk", the cat at rest.
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, zibboart::kSceneWidth, zibboart::kSceneHeight);
        cairo_t* cr = cairo_create(s);
        zibboart::drawScene(cr, zibboart::Pose{});
        cairo_destroy(cr);
        const auto talk = fs::path(SoundAnimation::getAnimationsFolderFullPath()) / "talk";
        fs::create_directories(talk);
        zibboart::writeFile(talk / "0000.jpg",
                            zibboart::encodeJpeg(s, 0, 0, zibboart::kSceneWidth, zibboart::kSceneHeight, 85));
        cairo_surface_destroy(s);
        audio::InputConfig input;
        input.source = audio::InputSource::Test;
        audio::setInputConfig(input);
        foundation::Context::current().provide<audio::OutputBackend>(audio::TestOutputBackend::create());
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_MainScreenFrameTablet(benchmark::State& state) {
    World world;
    auto screen = std::make_shared<MewzieViewController>();
    screen->setAppRecordSampleRate();
    auto window = std::make_shared<ui::Window>(ui::Screen::bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    screen->pauseAnimations();  // a still frame: the rest frame with every control shown
    screen->animatedView()->setImage(SoundAnimation::animationStartImage());
    screen->toggleAllControls(true);
    screen->countDownLabel()->setText("45");
    const ui::Rect bounds = ui::Screen::bounds();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bounds.width()),
                                                          static_cast<int>(bounds.height()));
    for (auto _ : state) {
        ui::Renderer::renderInto(surface, *window, 1.0);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    cairo_surface_destroy(surface);
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_MainScreenFrameTablet)->Unit(benchmark::kMillisecond);

}  // namespace
