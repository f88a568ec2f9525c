// What deciding the first-run jobs costs a start on a prepared home: the
// frame check (the build's phone archive's headers, then a stat per listed
// entry), the listing alone, and the sound check (a stat per sound). The
// home is the build's archive extracted once and a WAV-sized file per
// compressed sound, in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "Classes/startup/KxAnimationExtractOperation.h"
#include "Classes/startup/KxSoundsConvertOperation.h"
#include "platform/foundation/AppHome.h"

namespace fs = std::filesystem;

namespace {

// A prepared home for a retina phone, made once per process.
struct PreparedHome {
    fs::path home;
    fs::path frames;

    PreparedHome() {
        char pattern[] = "/tmp/zb-bench-startup-XXXXXX";
        home = ::mkdtemp(pattern);
        foundation::AppHome::setResources(ZIBBO_RESOURCES);
        if (foundation::AppHome::setHome(home).isError()) std::abort();
        frames = foundation::AppHome::documents() / "Animations" / "AnimationsZibbo";
        const fs::path archive = fs::path(ZIBBO_RESOURCES) / KxAnimationExtractOperation::getAnimationsFileName();
        if (LZMAExtractor::extract7zArchive(archive.string(), frames.string(), nullptr).isError()) std::abort();
        const fs::path sounds = KxSoundsConvertOperation::soundResourcesPath();
        fs::create_directories(sounds);
        for (const auto& e : fs::directory_iterator(fs::path(ZIBBO_RESOURCES) / KxSoundsConvertOperation::kResourceFolder)) {
            const fs::path wav = sounds / (e.path().stem().string() + ".wav");
            std::FILE* f = std::fopen(wav.c_str(), "wb");
            if (!f) std::abort();
            std::fclose(f);
            fs::resize_file(wav, 48000);
        }
    }
    ~PreparedHome() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

PreparedHome& preparedHome() {
    static PreparedHome prepared;
    return prepared;
}

void BM_FrameCheck(benchmark::State& state) {
    auto& prepared = preparedHome();
    for (auto _ : state) {
        auto missing = KxAnimationExtractOperation::missingFromFrameFolder(prepared.frames.string(), false);
        if (missing) state.SkipWithError(missing->c_str());
        benchmark::DoNotOptimize(missing);
    }
}
BENCHMARK(BM_FrameCheck)->Unit(benchmark::kMillisecond);

void BM_ArchiveListing(benchmark::State& state) {
    preparedHome();
    const fs::path archive = fs::path(ZIBBO_RESOURCES) / KxAnimationExtractOperation::getAnimationsFileName();
    for (auto _ : state) {
        auto entries = LZMAExtractor::listEntries(archive.string());
        state.counters["entries"] = entries.hasValue() ? static_cast<double>(entries->size()) : 0;
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ArchiveListing)->Unit(benchmark::kMillisecond);

void BM_SoundCheck(benchmark::State& state) {
    preparedHome();
    for (auto _ : state) {
        auto missing = KxSoundsConvertOperation::missingFromSoundsFolder();
        if (missing) state.SkipWithError(missing->c_str());
        benchmark::DoNotOptimize(missing);
    }
}
BENCHMARK(BM_SoundCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
