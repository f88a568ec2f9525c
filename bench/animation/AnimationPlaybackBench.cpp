// An animation of 60 full-screen frames (640 x 960 JPEG, the high-resolution
// phone) read from disk, played on the run loop's manual clock as fast as the
// frames can be taken: frames per second, and the resident memory against
// the frame cache's byte cap.
//
// - AnimationFromDisk: as the character's animations play, every shown frame
//   read and decoded from its file.
// - AnimationThroughCache/N: a cached animation of N frames (the session
//   recorder reads recorded frames back this way), after a first run that
//   fills the cache (its rate is "fill_fps"). The cache counts an image
//   at 4 bytes per point, so a frame at scale 2 holds four times what it
//   counts: 60 such frames (36.9 MB counted) overflow the 35 MiB phone cap,
//   50 fit.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/character/MemImageCache.h"
#include "Classes/character/SoundAnimation.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 60;
constexpr int kWidth = 640;
constexpr int kHeight = 960;

// A frame with soft gradients and some texture, so that decoding costs what
// a drawn frame costs.
std::string frameJpeg(int frame) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const double dx = x - kWidth / 2.0, dy = y - (kHeight / 2.0 + frame * 3);
            const bool body = dx * dx / 40000 + dy * dy / 90000 < 1.0;
            const int grain = ((x * 7 + y * 13 + frame * 31) % 17) - 8;
            p[0] = static_cast<unsigned char>(std::clamp((body ? 200 : 90 + y / 12) + grain, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp((body ? 150 : 140 + x / 10) + grain, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp((body ? 90 : 210 - y / 10) + grain, 0, 255));
        }
    }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The frame store, the app home and the manual clock, set up once.
struct Fixture {
    fs::path root;
    std::size_t bytesOnDisk = 0;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "zbbench-anim-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        if (foundation::AppHome::setHome(root / "home").isError()) std::abort();
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
        foundation::Clock::setNow(1700000000.0);
        foundation::RunLoop::main().useManualClock(0.0);
        SoundAnimation::setAnimationsBasePathOverride((root / "Animations").string());
        const fs::path dir = fs::path(SoundAnimation::getAnimationsFolderFullPath()) / "bench";
        fs::create_directories(dir);
        for (int k = 0; k < kFrames; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.jpg", k);
            const std::string jpeg = frameJpeg(k);
            bytesOnDisk += jpeg.size();
            std::ofstream(dir / name, std::ios::binary) << jpeg;
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Plays the animation once to its end on the manual clock.
void playToEnd(SoundAnimation& anim, const ui::ImageViewPtr& view, int frames) {
    anim.play(view);
    foundation::RunLoop::main().runFor(frames * SoundAnimation::kFrameInterval + 0.15);
}

void BM_AnimationFromDisk(benchmark::State& state) {
    Fixture& f = fixture();
    SoundAnimation::clearStaticContent();
    auto anim = SoundAnimation::animationWithFolder("bench", nullptr);
    auto view = std::make_shared<ui::ImageView>();
    for (auto _ : state) {
        playToEnd(*anim, view, kFrames);
        if (!view->image()) state.SkipWithError("no frame shown");
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                               benchmark::Counter::kIsRate);
    state.counters["rss_MiB"] = residentMiB();
    state.counters["disk_MiB"] = static_cast<double>(f.bytesOnDisk) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AnimationFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimationThroughCache(benchmark::State& state) {
    fixture();
    const int frames = static_cast<int>(state.range(0));
    SoundAnimation::clearStaticContent();
    SoundAnimation::enableImageCache(true);
    auto anim = SoundAnimation::animationWithFolder("bench", 0, frames - 1, nullptr);
    anim->setIsCachedAnimation(true);
    auto view = std::make_shared<ui::ImageView>();
    const double rssBefore = residentMiB();
    // The first run fills the cache; the timed runs show what it serves.
    const auto fillStart = std::chrono::steady_clock::now();
    playToEnd(*anim, view, frames);
    const double fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count();
    for (auto _ : state) playToEnd(*anim, view, frames);
    MemImageCache* cache = SoundAnimation::imageCache();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(),
                                               benchmark::Counter::kIsRate);
    state.counters["fill_fps"] = frames / fillSeconds;
    state.counters["rss_MiB"] = residentMiB();
    state.counters["rss_growth_MiB"] = residentMiB() - rssBefore;
    state.counters["cap_MiB"] = static_cast<double>(SoundAnimation::imageCacheByteCap()) / (1024.0 * 1024.0);
    state.counters["counted_MiB"] = cache ? static_cast<double>(cache->currentBytes()) / (1024.0 * 1024.0) : 0;
    state.counters["cached_frames"] = cache ? static_cast<double>(cache->count()) : 0;
    // What the cached bitmaps really hold (4 bytes a pixel).
    state.counters["bitmaps_MiB"] =
        cache ? static_cast<double>(cache->count()) * kWidth * kHeight * 4 / (1024.0 * 1024.0) : 0;
    SoundAnimation::clearStaticContent();
}
BENCHMARK(BM_AnimationThroughCache)->Arg(50)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
