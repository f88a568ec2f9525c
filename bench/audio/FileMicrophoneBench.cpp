// The WAV file played in as the microphone (the command's --mic): a 40 s file
// and a 3 h one, 11025 Hz mono 16-bit as the app records, played through an
// input queue in 0.1 s buffers as fast as the queue takes them.
//
// Reported: the peak resident memory of a process that does nothing else
// (this program run again to play the file once, from a fresh shell, so that
// the figure holds nothing of this process's memory at the fork), and
// seconds of sound played per second. The 3 h file also reports how far its
// peak lies above the 40 s file's: the file is read as it plays, so its
// length should cost next to nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/WavFile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRate = 11025;
constexpr std::uint32_t kBufferFrames = 1103;
// Set to a WAV file, this program plays it once and prints its peak memory.
constexpr const char* kChildVariable = "ZB_MIC_BENCH_PLAY";

// Plays `path` through an input queue to its end; answers the frames heard.
std::uint64_t playOnce(const fs::path& path) {
    audio::InputConfig config;
    config.source = audio::InputSource::WavFile;
    config.wavPath = path;
    config.paced = false;
    audio::setInputConfig(config);
    audio::rewindInputFile();
    const auto info = audio::readWavInfo(path);
    if (info.isError()) return 0;
    const std::uint64_t total = info->frames;

    std::mutex mutex;
    std::condition_variable done;
    std::uint64_t frames = 0;
    std::int64_t sum = 0;
    std::unique_ptr<audio::AudioInputQueue> queue;
    const auto status = audio::AudioInputQueue::newInput(
        audio::linearPCM(kRate, 1),
        [&](audio::AudioInputQueue& q, audio::AudioQueueBufferRef b, const audio::AudioTimeStamp&, std::uint32_t n,
            const audio::StreamPacketDescription*) {
            const auto* s = static_cast<const std::int16_t*>(b->audioData);
            for (std::uint32_t i = 0; i < n; ++i) sum += s[i];
            q.enqueueBuffer(b);
            std::lock_guard lock(mutex);
            frames += n;
            done.notify_all();
        },
        queue);
    if (status != audio::kNoErr) return 0;
    for (int i = 0; i < 3; ++i) {
        audio::AudioQueueBufferRef b = nullptr;
        queue->allocateBuffer(kBufferFrames * 2, &b);
        queue->enqueueBuffer(b);
    }
    if (queue->start() != audio::kNoErr) return 0;
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return frames == total; });
    }
    queue->dispose(true);
    benchmark::DoNotOptimize(sum);
    return frames;
}

int runOnePlay(const fs::path& path) {
    const std::uint64_t frames = playOnce(path);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("frames=%llu maxrss=%ldkB\n", static_cast<unsigned long long>(frames), usage.ru_maxrss);
    return frames > 0 ? 0 : 1;
}

struct PlayResult {
    bool ok = false;
    std::uint64_t frames = 0;
    double peakMB = 0;
};

// Runs this program from a fresh shell to play `path` once.
PlayResult playInChild(const fs::path& path) {
    PlayResult r;
    const auto self = fs::read_symlink("/proc/self/exe");
    const std::string command =
        std::string(kChildVariable) + "='" + path.string() + "' '" + self.string() + "' 2>&1; exit $?";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::string output;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    const bool exited = ::pclose(p) == 0;
    static const std::regex line("frames=([0-9]+) maxrss=([0-9]+)kB");
    std::smatch m;
    if (!exited || !std::regex_search(output, m, line)) return r;
    r.ok = true;
    r.frames = std::stoull(m[1]);
    r.peakMB = std::stod(m[2]) / 1024.0;
    return r;
}

// A file of `seconds` of a slow sweep, written in blocks.
void writeSound(const fs::path& path, std::uint64_t seconds) {
    audio::WavWriter writer;
    if (writer.open(path, kRate, 1).isError()) std::abort();
    std::vector<std::int16_t> block(kRate);
    std::uint32_t phase = 0;
    for (std::uint64_t s = 0; s < seconds; ++s) {
        for (auto& v : block) {
            phase += 40000 + static_cast<std::uint32_t>(s % 600) * 1000;
            v = static_cast<std::int16_t>((phase >> 16) - 32768) / 4;
        }
        if (writer.append(block.data(), block.size()).isError()) std::abort();
    }
    if (writer.close().isError()) std::abort();
}

// The two files, made once per process.
struct Fixture {
    fs::path root;
    fs::path shortFile;
    fs::path longFile;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "zbbench-mic-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        shortFile = root / "40s.wav";
        longFile = root / "3h.wav";
        writeSound(shortFile, 40);
        writeSound(longFile, 3 * 3600);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    const fs::path& file(std::int64_t seconds) const { return seconds > 40 ? longFile : shortFile; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FileMicrophonePeakMemory(benchmark::State& state) {
    const std::int64_t seconds = state.range(0);
    const fs::path& path = fixture().file(seconds);
    PlayResult last;
    double peakMB = 0;
    for (auto _ : state) {
        last = playInChild(path);
        if (!last.ok || last.frames != static_cast<std::uint64_t>(seconds) * kRate) {
            state.SkipWithError("the file did not play to its end");
            return;
        }
        peakMB = std::max(peakMB, last.peakMB);
    }
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    if (seconds > 40) {
        const PlayResult reference = playInChild(fixture().file(40));
        if (!reference.ok) {
            state.SkipWithError("the 40 s file did not play");
            return;
        }
        state.counters["over_40s_MB"] = peakMB - reference.peakMB;
    }
}
BENCHMARK(BM_FileMicrophonePeakMemory)->Arg(40)->Arg(3 * 3600)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv(kChildVariable); path && *path) return runOnePlay(path);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
