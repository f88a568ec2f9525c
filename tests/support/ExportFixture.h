#pragma once

// What the export tests share: small generated frame images, a reader of the
// AVI chunks, a stopped recording built on the manual wall clock, exports run
// on a worker thread that the test joins, and the ffmpeg tools when the
// machine has them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/JpegEncoder.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

namespace exporttest {

namespace fs = std::filesystem;

constexpr double kT0 = 1700000000.0;

inline void at(double seconds) { foundation::Clock::setNow(kT0 + seconds); }

inline std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
    return v;
}

inline std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                      (static_cast<unsigned char>(b.at(at + 1)) << 8));
}

inline std::string jpegOf(const ui::ImagePtr& image) {
    auto data = media::JpegEncoder::encode(*image, 0.95);
    if (!data) throw std::runtime_error("JPEG encoding failed");
    return *data;
}

inline std::string solidJpeg(int w, int h, ui::Color c) {
    return jpegOf(ui::drawImage({double(w), double(h)}, true, 1.0, [&](ui::GraphicsContext& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, double(w), double(h)});
    }));
}

// Random blocks of colour, expensive to compress.
inline std::string noiseJpeg(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return jpegOf(ui::drawImage({double(w), double(h)}, true, 1.0, [&](ui::GraphicsContext& ctx) {
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2) {
                ctx.setFillColor(ui::Color::rgb(u(rng), u(rng), u(rng)));
                ctx.fillRect({double(x), double(y), 2, 2});
            }
    }));
}

// One chunk of an AVI movie list.
struct AviChunk {
    std::string code;
    std::size_t offset;  // of its code in the file
    std::uint32_t length;
    std::string data;
};

// The chunks of the "movi" list at 4096.
inline std::vector<AviChunk> aviChunks(const std::string& file) {
    std::vector<AviChunk> chunks;
    const std::size_t end = 4104 + u32(file, 4100);
    for (std::size_t at = 4108; at + 8 <= end;) {
        AviChunk c{file.substr(at, 4), at, u32(file, at + 4), {}};
        c.data = file.substr(at + 8, c.length);
        chunks.push_back(c);
        at += 8 + c.length;
    }
    return chunks;
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command and keeps what it printed (stderr too when the
// command sends it to stdout).
inline CommandResult runCommand(const std::string& command) {
    CommandResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    r.status = ::pclose(p);
    return r;
}

inline bool haveTool(const std::string& name) {
    return runCommand("command -v " + name + " >/dev/null 2>&1").status == 0;
}

inline nlohmann::json ffprobe(const fs::path& file) {
    auto r = runCommand("ffprobe -v error -print_format json -show_format -show_streams '" + file.string() + "'");
    if (r.status != 0) return nullptr;
    return nlohmann::json::parse(r.output, nullptr, false);
}

class ProgressLog : public VideoConvertProgressDelegate {
public:
    void updateConvertProgress(float value) override { values.push_back(value); }
    std::vector<float> values;
};

// Frames in folders of the test's own, a recorder made for the wanted format,
// and the export run on a worker thread.
class ExportTest : public testing::Test {
protected:

    // Writes a frame image file and answers its path.
    std::string frame(const std::string& relative, const std::string& jpeg) {
        const fs::path p = frames.path() / relative;
        fs::create_directories(p.parent_path());
        zbtest::writeFile(p, jpeg);
        return p.string();
    }
    // `count` frames "folder/0000.jpg" on, blue and red by turns.
    std::vector<std::string> alternatingFrames(const std::string& folder, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%04d.jpg", i);
            out.push_back(frame(folder + name, solidJpeg(160, 256, i % 2 ? ui::Color::rgb(0.9, 0.1, 0.1)
                                                                        : ui::Color::rgb(0.1, 0.1, 0.9))));
        }
        return out;
    }

    // A recorder for MPEG-4 or AVI whose frame loads go through `onLoad`
    // first (on the export's thread).
    std::shared_ptr<AnimRecording> makeRecorder(bool mpeg4) {
        struct Writer : AnimRecording::Environment {
            bool mpeg4 = true;
            bool deviceSupportsVideoEncoding() const override { return mpeg4; }
        };
        struct Loader : AnimRecording::FrameLoader {
            ExportTest* test = nullptr;
            ui::ImagePtr loadCachedImage(const std::string& path) const override {
                return ui::Image::withContentsOfFile(path);
            }
            ui::ImagePtr loadImageFromPathRetina(const std::string& path) const override {
                {
                    std::lock_guard<std::mutex> lock(test->loadsMutex);
                    test->loads.push_back(path);
                }
                if (test->onLoad) test->onLoad(path);
                return ui::Image::withContentsOfFile(path);
            }
        };
        auto writer = std::make_shared<Writer>();
        writer->mpeg4 = mpeg4;
        auto loader = std::make_shared<Loader>();
        loader->test = this;
        foundation::Context::current().provide<AnimRecording::Environment>(writer);
        foundation::Context::current().provide<AnimRecording::FrameLoader>(loader);
        return std::make_shared<AnimRecording>();
    }

    // Records `bases[i]` from i / 10 s for `seconds`, with a ramp of audio
    // over the whole time, and stops.
    static void record(AnimRecording& rec, const std::vector<std::string>& bases, double seconds) {
        at(0);
        rec.startRecording();
        const int samples = static_cast<int>(seconds * 44100);
        std::vector<std::int16_t> sound(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i) sound[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 7) % 20000 - 10000);
        rec.addAudio(sound.data(), samples);
        for (std::size_t i = 0; i < bases.size(); ++i) {
            at(static_cast<double>(i) / 10.0);
            rec.addImage(bases[i]);
        }
        at(seconds);
        rec.markRecordingStop();
        rec.stopRecording();
    }

    void exportOnWorker(AnimRecording& rec, std::shared_ptr<VideoConvertProgressDelegate> receiver = nullptr) {
        std::thread worker([&] { rec.writeFilesForVideoEncoding(receiver); });
        worker.join();
        foundation::RunLoop::main().runUntilIdle();
    }

    static std::vector<std::string> folderListing(const fs::path& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().lexically_relative(dir).string());
        return names;
    }

    zbtest::TempDir frames;
    std::mutex loadsMutex;
    std::vector<std::string> loads;
    std::function<void(const std::string&)> onLoad;
};

}  // namespace exporttest
