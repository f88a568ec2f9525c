// The movie player's frames per second on a 30 s clip (decode, conversion to
// the view's bitmap, hand-over on the loop's clock), beside libavcodec's bare
// decode of the same clip in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/audio/AudioOutputQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/MoviePlayer.h"

namespace {

constexpr int kSeconds = 30;
constexpr int kFps = 25;
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// A 30 s clip with a moving gradient and a tone, written once per run.
const std::filesystem::path& clip() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "zibbo-bench-clip.mp4";
        media::AssetVideoSettings video{kWidth, kHeight, 1000000, kFps};
        const std::unique_ptr<media::AssetWriter> writer =
            media::AssetWriter::create(p, video, media::AssetAudioSettings{}).valueOr(nullptr);
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        for (int f = 0; f < kSeconds * kFps && writer; ++f) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixels[y * kWidth + x] = 0xff000000u | (((x + f * 4) & 255) << 16) | (((y + f) & 255) << 8) | 96;
            static_cast<void>(
                writer->appendVideoFrame(reinterpret_cast<const std::uint8_t*>(pixels.data()), kWidth * 4, f));
        }
        std::vector<float> tone(44100 * kSeconds);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 44100.0));
        if (writer) {
            static_cast<void>(writer->appendAudio(tone.data(), tone.size()));
            static_cast<void>(writer->finish());
        }
        return p;
    }();
    return path;
}

// Plays the whole clip on the manual clock, which waits for the decoder at
// every frame: the rate is what the decoder and conversion sustain.
void BM_MoviePlayerFrames(benchmark::State& state) {
    auto& loop = foundation::RunLoop::main();
    loop.useManualClock();
    std::int64_t frames = 0;
    for (auto _ : state) {
        media::MoviePlayer player(clip(), std::shared_ptr<audio::OutputBackend>());
        player.setShouldAutoplay(false);
        player.play();
        loop.runFor(kSeconds + 0.5);
        frames += player.framesShown();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoviePlayerFrames)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// libavcodec alone: every video frame decoded, nothing converted or shown.
void BM_FfmpegDecode(benchmark::State& state) {
    std::int64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, clip().c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("cannot open the clip");
            return;
        }
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* codec = nullptr;
        const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, fmt->streams[index]->codecpar);
        avcodec_open2(c, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(fmt, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(c, packet) >= 0)
                while (avcodec_receive_frame(c, frame) == 0) ++frames;
            av_packet_unref(packet);
        }
        avcodec_send_packet(c, nullptr);
        while (avcodec_receive_frame(c, frame) == 0) ++frames;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&c);
        avformat_close_input(&fmt);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecode)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
