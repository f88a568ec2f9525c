// What deciding the first-run jobs costs a start on a prepared home: the
// frame check (the build's phone archive's headers, then a stat per listed
// entry), the listing alone, the sound check (a stat per sound), the
// comparison of each folder with the preparation's record (its reading and
// a stat per recorded file, no file read), and the whole warm start's check
// (all of these, as the first-run screen makes them). The home is the
// build's archive extracted once and a WAV-sized file per compressed sound,
// in a temporary folder, recorded once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "Classes/startup/KxAnimationExtractOperation.h"
#include "Classes/startup/KxPreparedFiles.h"
#include "Classes/startup/KxSoundsConvertOperation.h"
#include "platform/foundation/AppHome.h"

namespace fs = std::filesystem;

namespace {

// A prepared home for a retina phone, made once per process.
struct PreparedHome {
    fs::path home;
    fs::path frames;
    fs::path sounds;

    PreparedHome() {
        char pattern[] = "/tmp/zb-bench-startup-XXXXXX";
        home = ::mkdtemp(pattern);
        foundation::AppHome::setResources(ZIBBO_RESOURCES);
        if (foundation::AppHome::setHome(home).isError()) std::abort();
        frames = foundation::AppHome::documents() / "Animations" / "AnimationsZibbo";
        const fs::path archive = fs::path(ZIBBO_RESOURCES) / KxAnimationExtractOperation::getAnimationsFileName();
        if (LZMAExtractor::extract7zArchive(archive.string(), frames.string(), nullptr).isError()) std::abort();
        sounds = KxSoundsConvertOperation::soundResourcesPath();
        fs::create_directories(sounds);
        for (const auto& e : fs::directory_iterator(fs::path(ZIBBO_RESOURCES) / KxSoundsConvertOperation::kResourceFolder)) {
            const fs::path wav = sounds / (e.path().stem().string() + ".wav");
            std::FILE* f = std::fopen(wav.c_str(), "wb");
            if (!f) std::abort();
            std::fclose(f);
            fs::resize_file(wav, 48000);
        }
        if (KxPreparedFiles::record(frames).isError() || KxPreparedFiles::record(sounds).isError()) std::abort();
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

// The comparison with the record alone: of the frame folder (0) or the sounds folder (1).
void BM_RecordCheck(benchmark::State& state) {
    auto& prepared = preparedHome();
    const fs::path& folder = state.range(0) == 0 ? prepared.frames : prepared.sounds;
    for (auto _ : state) {
        auto damaged = KxPreparedFiles::damagedInFolder(folder);
        if (damaged) state.SkipWithError(damaged->c_str());
        benchmark::DoNotOptimize(damaged);
    }
}
BENCHMARK(BM_RecordCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole check of a warm start: the frames and the sounds, each missing
// nothing and as recorded.
void BM_WarmStartCheck(benchmark::State& state) {
    auto& prepared = preparedHome();
    for (auto _ : state) {
        auto frames = KxAnimationExtractOperation::missingFromFrameFolder(prepared.frames.string(), false);
        if (!frames) frames = KxPreparedFiles::damagedInFolder(prepared.frames);
        auto sounds = KxSoundsConvertOperation::missingFromSoundsFolder();
        if (!sounds) sounds = KxPreparedFiles::damagedInFolder(prepared.sounds);
        if (frames || sounds) state.SkipWithError((frames ? *frames : *sounds).c_str());
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(sounds);
    }
}
BENCHMARK(BM_WarmStartCheck)->Unit(benchmark::kMillisecond);

}  // namespace
