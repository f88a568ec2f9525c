// The MPEG-4 export of a 45 s recording on a high-resolution phone (640 x 1024
// frames, 48 of them cycling like the character's animations, a 3 s end card,
// 45 s of sound): the recorder's export against the `ffmpeg` command encoding
// the same frames and WAV with the same settings (H.264 Baseline 3.0 at
// 1024 kbit/s, 320 x 512, 10 fps; AAC mono at 128 kbit/s; header first), both
// at the export thread's lowered priority.
//
// Reported: seconds per export (the export on a thread of this process),
// encoded frames per second, and the peak resident memory of a process that
// does nothing else: this program run again to record and export once, and
// the command as `ffmpeg -benchmark` reports it. Both start from a fresh
// shell, so that neither figure includes this process's memory at the fork.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1024;
constexpr int kDistinctFrames = 48;
constexpr double kSeconds = 45.0;
constexpr double kT0 = 1700000000.0;
constexpr int kEndCardFrames = 30;
// The niceness the export gives its thread; the command runs at the same.
constexpr int kNiceness = 10;
// Set to the fixture folder, this program records and exports once and
// prints its peak memory.
constexpr const char* kChildVariable = "ZB_EXPORT_BENCH_ONE_EXPORT";

// A cartoon-like frame: soft background, a body that moves, some grain.
std::string frameJpeg(int frame) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const double dx = x - kWidth / 2.0 - 40 * std::sin(frame * 0.4);
            const double dy = y - (kHeight / 2.0 + frame * 2);
            const bool body = dx * dx / 40000 + dy * dy / 90000 < 1.0;
            const bool mouth = std::abs(dx) < 30 + frame % 8 * 4 && std::abs(dy + 120) < 6 + frame % 5 * 5;
            const int grain = ((x * 7 + y * 13 + frame * 31) % 9) - 4;
            p[0] = static_cast<unsigned char>(std::clamp((mouth ? 60 : body ? 200 : 90 + y / 12) + grain, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp((mouth ? 20 : body ? 150 : 140 + x / 10) + grain, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp((mouth ? 30 : body ? 90 : 210 - y / 12) + grain, 0, 255));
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

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path framePath(const fs::path& root, int k) { return root / "frames" / ("f" + std::to_string(k) + ".jpg"); }
fs::path endCardPath(const fs::path& root) { return root / "frames" / "ending.jpg"; }

// The 45 s recording of the frames under `root`, stopped, in the app home
// under `root`.
std::shared_ptr<AnimRecording> makeRecording(const fs::path& root) {
    if (foundation::AppHome::setHome(root / "home").isError()) std::abort();
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    // Frames at scale 2, as the animation engine loads them on this phone.
    struct Loader : AnimRecording::FrameLoader {
        ui::ImagePtr loadCachedImage(const std::string& path) const override { return loadImageFromPathRetina(path); }
        ui::ImagePtr loadImageFromPathRetina(const std::string& path) const override {
            ui::ImagePtr image = ui::Image::withContentsOfFile(path);
            return image ? image->withScale(2.0) : image;
        }
    };
    foundation::Context::current().provide<AnimRecording::FrameLoader>(std::make_shared<Loader>());
    auto recording = std::make_shared<AnimRecording>();
    recording->setVideoEndingFrame(endCardPath(root).string());

    foundation::Clock::setNow(kT0);
    recording->startRecording();
    std::vector<std::int16_t> block(4410);
    for (int i = 0; i < static_cast<int>(kSeconds * 44100); i += 4410) {
        for (int j = 0; j < 4410; ++j) {
            const double t = (i + j) / 44100.0;
            block[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(
                6000 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)) +
                2000 * std::sin(2 * M_PI * 1760 * t + std::sin(t)));
        }
        recording->addAudio(block.data(), 4410);
    }
    for (int i = 0; i < static_cast<int>(kSeconds * 10); ++i) {
        foundation::Clock::setNow(kT0 + i / 10.0 + 0.01);
        recording->addImage(framePath(root, i % kDistinctFrames).string());
    }
    foundation::Clock::setNow(kT0 + kSeconds - 0.05);
    recording->markRecordingStop();
    recording->stopRecording();
    return recording;
}

bool exportOnce(AnimRecording& recording) {
    recording.setIsVideoProcessed(false);
    std::thread worker([&] { recording.writeFilesForVideoEncoding({}); });
    worker.join();
    foundation::RunLoop::main().runUntilIdle();  // the progress reports
    return recording.videoConvertStatus() == AnimRecording::kVideoConvertFinished;
}

// The process that only records and exports, then prints its peak memory.
int runOneExport(const fs::path& root) {
    auto recording = makeRecording(root);
    const bool ok = exportOnce(*recording);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("maxrss=%ldkB\n", usage.ru_maxrss);
    return ok ? 0 : 1;
}

struct CommandResult {
    bool ok = false;
    std::string output;
};

// Runs a command from a fresh shell (which forks it, having more to do
// afterwards), keeping what it prints.
CommandResult runFromShell(const std::string& command) {
    CommandResult r;
    FILE* p = ::popen((command + " 2>&1; exit $?").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    r.ok = ::pclose(p) == 0;
    return r;
}

double maxrssMB(const std::string& output) {
    static const std::regex maxrss("maxrss=([0-9]+)kB");
    std::smatch m;
    return std::regex_search(output, m, maxrss) ? std::stod(m[1]) / 1024.0 : 0.0;
}

// The frames, the recording and the command's inputs, made once per process.
struct Fixture {
    fs::path root;
    std::shared_ptr<AnimRecording> recording;
    std::size_t exportedFrames = 0;
    fs::path linkFolder;  // "AR_%04d.jpg" links to the exported frame sequence
    fs::path wav;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "zbbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        fs::create_directories(root / "frames");
        for (int k = 0; k < kDistinctFrames; ++k) writeFile(framePath(root, k), frameJpeg(k));
        writeFile(endCardPath(root), frameJpeg(100));
        recording = makeRecording(root);

        // The same frame sequence and sound for the command.
        linkFolder = root / "links";
        fs::create_directories(linkFolder);
        std::size_t n = 0;
        auto link = [&](const std::string& target) {
            char name[32];
            std::snprintf(name, sizeof name, "AR_%04zu.jpg", n++);
            fs::create_symlink(target, linkFolder / name);
        };
        for (const auto& frame : recording->imagePaths()) link(frame.baseImagePath);
        for (int i = 0; i < kEndCardFrames; ++i) link(endCardPath(root).string());
        exportedFrames = n;
        wav = root / "AR_Audio.wav";
        if (recording->writeSoundToWAVFileMono(wav).isError()) std::abort();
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

void BM_ExportMPEG4(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!exportOnce(*f.recording)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(f.exportedFrames) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
    state.counters["file_kB"] = static_cast<double>(fs::file_size(f.recording->videoRecordingPath())) / 1024.0;
    const auto self = fs::read_symlink("/proc/self/exe");
    const auto one = runFromShell(std::string(kChildVariable) + "='" + f.root.string() + "' '" + self.string() + "'");
    if (!one.ok) state.SkipWithError("the export process failed");
    state.counters["peak_rss_MB"] = maxrssMB(one.output);
}
BENCHMARK(BM_ExportMPEG4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_FfmpegCommand(benchmark::State& state) {
    Fixture& f = fixture();
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("the ffmpeg command is not installed (Debian package ffmpeg)");
        return;
    }
    const fs::path out = f.root / "command.mp4";
    const std::string command =
        "nice -n " + std::to_string(kNiceness) + " ffmpeg -nostdin -hide_banner -benchmark -y -framerate 10 -i '" +
        (f.linkFolder / "AR_%04d.jpg").string() + "' -i '" + f.wav.string() +
        "' -vf scale=320:512 -c:v libx264 -profile:v baseline -level 3.0 -b:v 1024k -pix_fmt yuv420p"
        " -c:a aac -b:a 128k -ac 1 -movflags +faststart '" + out.string() + "'";
    double peakMB = 0;
    for (auto _ : state) {
        const auto r = runFromShell(command);
        if (!r.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        peakMB = std::max(peakMB, maxrssMB(r.output));
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(f.exportedFrames) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
    state.counters["file_kB"] = static_cast<double>(fs::file_size(out)) / 1024.0;
    state.counters["peak_rss_MB"] = peakMB;
}
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (const char* root = std::getenv(kChildVariable); root && *root) return runOneExport(root);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
