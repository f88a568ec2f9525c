/*
 * Encodes pictures and sound into one MP4 file through libavcodec, libavformat and libswscale.
 * create() sets up the muxer, then the encoders with their tracks, and last the file, since the
 * header is written from the tracks' parameters. Appended input is converted into a reused frame
 * and sent to its encoder, and the packets that come out go to the muxer; finish() flushes the
 * encoders before it writes the trailer. Everything hangs on one Impl, whose `ended` flag shuts
 * the writer for good. A failure or a cancel also deletes the file.
 */
#include "platform/media/AssetWriter.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

foundation::Error makeError(long code, const std::string& message) {
    return foundation::Error{kAssetWriterErrorDomain, code, message};
}

// The result of av_strerror is ignored because it writes a generic text even for a code it does
// not know.
std::string avErrorText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

// Null when libavcodec was built without libx264; probe() rules that out before create() gets as
// far as openVideo.
const AVCodec* h264Encoder() { return avcodec_find_encoder_by_name("libx264"); }
// libavcodec's own AAC encoder, not an external library's.
const AVCodec* aacEncoder() { return avcodec_find_encoder_by_name("aac"); }

// The encoder's own log stays quiet; failures come back as errors.
void quietX264(AVCodecContext* ctx) { av_opt_set(ctx->priv_data, "x264-params", "log=-1", 0); }

// cairo's ARGB32 words as bytes in memory.
constexpr AVPixelFormat kSourcePixelFormat =
    std::endian::native == std::endian::little ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;

struct Size {
    int width;
    int height;
};
// The sizes probe() tries; one that the encoder does not open at gets no preset.
constexpr Size kPresetSizes[] = {{640, 480}, {960, 540}, {1280, 720}, {1920, 1080}};

// Opens a throwaway encoder at this size and encodes nothing. The fastest preset and a single
// thread keep the trial cheap, and the context is freed whether or not it opened.
bool h264Opens(int width, int height) {
    const AVCodec* codec = h264Encoder();
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, 10};
    ctx->framerate = AVRational{10, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "profile", "baseline", 0);
    quietX264(ctx);
    const bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
    avcodec_free_context(&ctx);
    return ok;
}

// The defaults mean "unavailable, no presets", which is what an early return in probe() leaves
// standing.
struct Probe {
    bool available = false;
    std::vector<std::string> presets;
};

// The first caller does the probing and concurrent ones wait in call_once. The result is not
// changed after that, so the reference can be read from other threads without a lock.
const Probe& probe() {
    static Probe result;
    static std::once_flag once;
    std::call_once(once, [] {
        // libav's information lines (encoder settings, the muxer's second
        // pass) are not ours to print; its errors still are.
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
        if (!h264Encoder() || !aacEncoder() || !av_guess_format("mp4", nullptr, nullptr)) return;
        std::vector<std::string> sized;
        for (const Size& s : kPresetSizes)
            if (h264Opens(s.width, s.height))
                sized.push_back("AVAssetExportPreset" + std::to_string(s.width) + "x" + std::to_string(s.height));
        // An encoder that is registered may still refuse to open, so at least one size must have
        // worked before export counts as available.
        if (sized.empty()) return;
        result.available = true;
        // The three quality names come first, then the sizes that opened in the table's order,
        // such as AVAssetExportPreset1280x720.
        result.presets = {"AVAssetExportPresetLowQuality", "AVAssetExportPresetMediumQuality",
                          "AVAssetExportPresetHighestQuality"};
        result.presets.insert(result.presets.end(), sized.begin(), sized.end());
    });
    return result;
}

}  // namespace

// Owns the libav objects of one file. The pointers start null so that release() can clean up after
// a setup that stopped at any step.
struct AssetWriter::Impl {
    std::filesystem::path path;
    AVFormatContext* format = nullptr;
    // True between avio_open and avio_closep; create() also reads it to learn whether there is a
    // file to remove.
    bool fileOpen = false;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    // One packet serves both encoders, since drain() hands each packet on before it receives the
    // next. openVideo allocates it.
    AVPacket* packet = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> pendingAudio;  // interleaved, not yet a whole encoder frame
    // Timestamp of the next audio frame, counted in samples per channel.
    std::int64_t audioPts = 0;
    // Starts at -1 so that index 0 is accepted as the first frame.
    std::int64_t lastFrameIndex = -1;
    bool ended = false;  // finished, failed or cancelled

    ~Impl() { release(); }

    // Can be called again without effect, as each pointer is null afterwards. The file is closed
    // before the format context that holds its handle is freed. The streams belong to that context
    // too, so videoStream and audioStream must not be followed after this.
    void release() {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&videoFrame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (fileOpen) avio_closep(&format->pb);
            fileOpen = false;
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // The error code overload keeps a failed removal from throwing, which matters because the
    // destructor can get here through cancel().
    void removeFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }

    // Moves the packets an encoder has ready into the muxer. EAGAIN (it wants more input) and EOF
    // (it has been flushed) are both the normal end of the loop.
    foundation::ErrorOr<void> drain(AVCodecContext* ctx, AVStream* stream) {
        for (;;) {
            int rc = avcodec_receive_packet(ctx, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
            if (rc < 0) return makeError(kAssetWriterErrorEncode, "encoder failed: " + avErrorText(rc));
            if (ctx == video && packet->duration == 0) packet->duration = 1;
            // The muxer may choose its own time base when the header is written, so times are
            // converted here: with bases of 1/10 and 1/1000, a timestamp of 3 becomes 300.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank for the next round. It also
            // orders packets of the two tracks by time, so sound and pictures need not be appended
            // in strict step.
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) return makeError(kAssetWriterErrorWrite, "cannot write " + path.string() + ": " + avErrorText(rc));
        }
    }

    // Whether the container wants the codec headers once in its own header instead of in the
    // stream. The flag has to be on the encoder before it is opened.
    bool globalHeader() const { return format->oformat->flags & AVFMT_GLOBALHEADER; }

    // H.264 at the profile and level asked, average bit rate, no reordered
    // frames in the Baseline profile; its track, frame and pixel conversion.
    foundation::ErrorOr<void> openVideo(const AssetVideoSettings& settings) {
        const AVCodec* h264 = h264Encoder();
        video = avcodec_alloc_context3(h264);
        videoStream = avformat_new_stream(format, nullptr);
        if (!video || !videoStream) return makeError(kAssetWriterErrorSettings, "out of memory");
        AVCodecContext* v = video;
        v->width = settings.width;
        v->height = settings.height;
        // One tick is one frame, so a frame index serves directly as a timestamp: at 30 frames per
        // second, index 45 is shown at 1.5 s.
        v->time_base = AVRational{1, settings.framesPerSecond};
        v->framerate = AVRational{settings.framesPerSecond, 1};
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        v->bit_rate = settings.averageBitRate;
        v->level = settings.level;
        v->thread_count = 0;  // as many as the encoder likes
        if (globalHeader()) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(v->priv_data, "profile", settings.profile.c_str(), 0);
        quietX264(v);
        int rc = avcodec_open2(v, h264, nullptr);
        if (rc < 0) return makeError(kAssetWriterErrorSettings, "H.264 encoder refuses the settings: " + avErrorText(rc));
        // Done after the open, because the encoder's header data exists only from then on, and
        // before openFile, which writes the track's description from this copy.
        rc = avcodec_parameters_from_context(videoStream->codecpar, v);
        if (rc < 0) return makeError(kAssetWriterErrorSettings, "video track: " + avErrorText(rc));
        videoStream->time_base = v->time_base;
        videoStream->avg_frame_rate = v->framerate;
        width = settings.width;
        height = settings.height;

        videoFrame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!videoFrame || !packet) return makeError(kAssetWriterErrorSettings, "out of memory");
        videoFrame->format = v->pix_fmt;
        videoFrame->width = v->width;
        videoFrame->height = v->height;
        if (av_frame_get_buffer(videoFrame, 0) < 0) return makeError(kAssetWriterErrorSettings, "out of memory");
        // Source and target have the same size, so this changes the pixel format and does not
        // scale.
        sws = sws_getContext(v->width, v->height, kSourcePixelFormat, v->width, v->height, v->pix_fmt, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
        if (!sws) return makeError(kAssetWriterErrorSettings, "no pixel conversion to YUV 4:2:0");
        return {};
    }

    // AAC in planar floats, its track and the frame the samples gather in.
    foundation::ErrorOr<void> openAudio(const AssetAudioSettings& settings) {
        const AVCodec* aac = aacEncoder();
        audio = avcodec_alloc_context3(aac);
        audioStream = avformat_new_stream(format, nullptr);
        if (!audio || !audioStream) return makeError(kAssetWriterErrorSettings, "out of memory");
        AVCodecContext* a = audio;
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = settings.sampleRate;
        av_channel_layout_default(&a->ch_layout, settings.channels);
        a->bit_rate = settings.bitRate;
        a->time_base = AVRational{1, settings.sampleRate};
        if (globalHeader()) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(a, aac, nullptr);
        if (rc < 0) return makeError(kAssetWriterErrorSettings, "AAC encoder refuses the settings: " + avErrorText(rc));
        rc = avcodec_parameters_from_context(audioStream->codecpar, a);
        if (rc < 0) return makeError(kAssetWriterErrorSettings, "audio track: " + avErrorText(rc));
        audioStream->time_base = a->time_base;
        channels = settings.channels;

        audioFrame = av_frame_alloc();
        if (!audioFrame) return makeError(kAssetWriterErrorSettings, "out of memory");
        audioFrame->format = a->sample_fmt;
        audioFrame->sample_rate = a->sample_rate;
        // A frame_size of 0 means the encoder takes any count, and blocks of 1024 are used
        // instead. appendAudio works out the same number; the two must agree, as this buffer has
        // room for no more.
        audioFrame->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
        av_channel_layout_copy(&audioFrame->ch_layout, &a->ch_layout);
        if (av_frame_get_buffer(audioFrame, 0) < 0) return makeError(kAssetWriterErrorSettings, "out of memory");
        return {};
    }

    // Creates the file and writes the header, the index to come first.
    foundation::ErrorOr<void> openFile() {
        int rc = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return makeError(kAssetWriterErrorWrite, "cannot create " + path.string() + ": " + avErrorText(rc));
        // Set before the header is written, so that a failure there still closes and removes the
        // new file.
        fileOpen = true;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (rc < 0) return makeError(kAssetWriterErrorWrite, "cannot write " + path.string() + ": " + avErrorText(rc));
        return {};
    }

    // Encodes `frames` samples per channel from pendingAudio, starting at `offset`, which counts
    // single floats. The samples stay in pendingAudio; the caller drops them.
    foundation::ErrorOr<void> encodeAudio(std::size_t offset, int frames) {
        // The encoder may still hold a reference to the last frame's buffers, in which case this
        // gives the frame new ones instead of overwriting them.
        int rc = av_frame_make_writable(audioFrame);
        if (rc < 0) return makeError(kAssetWriterErrorEncode, "audio frame: " + avErrorText(rc));
        audioFrame->nb_samples = frames;
        // Splits the interleaved samples into one plane per channel and clips them to -1..1. With
        // two channels, sample 3 of channel 1 is read from offset + 7.
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(audioFrame->extended_data[c]);
            for (int i = 0; i < frames; ++i)
                plane[i] = std::clamp(pendingAudio[offset + static_cast<std::size_t>(i * channels + c)], -1.0f, 1.0f);
        }
        // Successive blocks of 1024 get the times 0, 1024, 2048, in units of one sample period.
        audioFrame->pts = audioPts;
        audioPts += frames;
        rc = avcodec_send_frame(audio, audioFrame);
        if (rc < 0) return makeError(kAssetWriterErrorEncode, "AAC encoder: " + avErrorText(rc));
        return drain(audio, audioStream);
    }
};

bool AssetWriter::isAvailable() { return probe().available; }

std::vector<std::string> AssetWriter::exportPresets() { return probe().presets; }

AssetWriter::AssetWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A writer dropped before finish() leaves no partial file behind.
AssetWriter::~AssetWriter() {
    if (!impl_->ended) cancel();
}

foundation::ErrorOr<std::unique_ptr<AssetWriter>> AssetWriter::create(const std::filesystem::path& path,
                                                                      const AssetVideoSettings& video,
                                                                      const std::optional<AssetAudioSettings>& audio) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    auto failed = [&](foundation::Error why) {
        // Read before release(), which clears the flag. A failure before avio_open leaves a file
        // already at this path alone.
        const bool created = impl->fileOpen;
        impl->release();
        if (created) impl->removeFile();
        return why;
    };

    if (!isAvailable()) return failed(makeError(kAssetWriterErrorUnavailable, "no H.264 and AAC encoders for MPEG-4"));
    // YUV 4:2:0 keeps one colour sample for each 2x2 block of pixels, hence the even sizes.
    if (video.width <= 0 || video.height <= 0 || video.width % 2 || video.height % 2 || video.framesPerSecond <= 0 ||
        video.averageBitRate <= 0)
        return failed(makeError(kAssetWriterErrorSettings, "video size, rate and bit rate must be positive, sizes even"));
    if (audio && (audio->sampleRate <= 0 || audio->channels <= 0 || audio->bitRate <= 0))
        return failed(makeError(kAssetWriterErrorSettings, "audio rate, channels and bit rate must be positive"));

    const int rc = avformat_alloc_output_context2(&impl->format, nullptr, "mp4", path.c_str());
    if (rc < 0 || !impl->format)
        return failed(makeError(kAssetWriterErrorUnavailable, "no MP4 muxer: " + avErrorText(rc)));
    // The tracks must exist before openFile, since the header describes them.
    if (auto e = impl->openVideo(video); e.isError()) return failed(e.releaseError());
    if (audio) {
        if (auto e = impl->openAudio(*audio); e.isError()) return failed(e.releaseError());
    }
    if (auto e = impl->openFile(); e.isError()) return failed(e.releaseError());
    return std::unique_ptr<AssetWriter>(new AssetWriter(std::move(impl)));
}

// Ends the writer, frees its parts and deletes the file, then passes the error through so that
// callers can return it in one step.
foundation::Error AssetWriter::fail(foundation::Error error) {
    impl_->ended = true;
    impl_->release();
    impl_->removeFile();
    return error;
}

foundation::ErrorOr<void> AssetWriter::appendVideoFrame(const std::uint8_t* pixels, int stride,
                                                       std::int64_t frameIndex) {
    Impl& w = *impl_;
    // Returns the error without fail(), which would delete the file of a writer that has finished.
    if (w.ended) return makeError(kAssetWriterErrorState, "the writer has ended");
    // A row takes 4 bytes per pixel, so a width of 640 needs a stride of at least 2560. Indices
    // may skip ahead but not repeat or go back; breaking either rule ends the writer.
    if (!pixels || stride < w.width * 4 || frameIndex <= w.lastFrameIndex)
        return fail(makeError(kAssetWriterErrorState, "frames must come in order with whole rows"));
    int rc = av_frame_make_writable(w.videoFrame);
    if (rc < 0) return fail(makeError(kAssetWriterErrorEncode, "video frame: " + avErrorText(rc)));
    const std::uint8_t* planes[1] = {pixels};
    const int strides[1] = {stride};
    sws_scale(w.sws, planes, strides, 0, w.height, w.videoFrame->data, w.videoFrame->linesize);
    w.videoFrame->pts = frameIndex;
    w.lastFrameIndex = frameIndex;
    rc = avcodec_send_frame(w.video, w.videoFrame);
    if (rc < 0) return fail(makeError(kAssetWriterErrorEncode, "H.264 encoder: " + avErrorText(rc)));
    if (auto e = w.drain(w.video, w.videoStream); e.isError()) return fail(e.releaseError());
    return {};
}

foundation::ErrorOr<void> AssetWriter::appendAudio(const float* samples, std::size_t frames) {
    Impl& w = *impl_;
    if (w.ended) return makeError(kAssetWriterErrorState, "the writer has ended");
    if (!w.audio) return fail(makeError(kAssetWriterErrorState, "the file has no audio track"));
    // Comes after the track check, so even an empty append fails on a file without sound.
    if (!samples || frames == 0) return {};
    const std::size_t ch = static_cast<std::size_t>(w.channels);
    w.pendingAudio.insert(w.pendingAudio.end(), samples, samples + frames * ch);
    // Counts the frames taken in, whether or not they have been encoded yet.
    audioFramesIn_ += static_cast<std::int64_t>(frames);
    const std::size_t frameSize = static_cast<std::size_t>(w.audio->frame_size > 0 ? w.audio->frame_size : 1024);
    const std::size_t step = frameSize * ch;
    std::size_t offset = 0;
    // Encodes whole blocks and keeps the remainder for the next call. With two channels and blocks
    // of 1024, 2200 waiting frames are 4400 floats: two blocks go out, offset reaches 4096, and
    // 304 floats (152 frames) stay.
    while (w.pendingAudio.size() - offset >= step) {
        if (auto e = w.encodeAudio(offset, static_cast<int>(step / ch)); e.isError()) return fail(e.releaseError());
        offset += step;
    }
    // One erase after the loop shifts the remainder to the front once, not once per block.
    w.pendingAudio.erase(w.pendingAudio.begin(), w.pendingAudio.begin() + static_cast<std::ptrdiff_t>(offset));
    return {};
}

foundation::ErrorOr<void> AssetWriter::finish() {
    Impl& w = *impl_;
    if (w.ended) return makeError(kAssetWriterErrorState, "the writer has ended");
    if (w.audio) {
        const std::size_t ch = static_cast<std::size_t>(w.channels);
        // Less than one block, since appendAudio has already encoded the whole ones.
        std::size_t rest = w.pendingAudio.size() / ch;
        if (rest > 0) {
            // A short last frame, or one padded with silence for an encoder
            // that takes whole frames only.
            if (!(w.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) && w.audio->frame_size > 0) {
                // With 300 frames left and a frame size of 1024, this adds 724 frames of silence.
                w.pendingAudio.resize(static_cast<std::size_t>(w.audio->frame_size) * ch, 0.0f);
                rest = static_cast<std::size_t>(w.audio->frame_size);
            }
            if (auto e = w.encodeAudio(0, static_cast<int>(rest)); e.isError()) return fail(e.releaseError());
            w.pendingAudio.clear();
        }
        // A null frame tells the encoder that its input is over; the drain that follows then runs
        // until EOF and collects the packets it was holding back.
        int rc = avcodec_send_frame(w.audio, nullptr);
        if (rc < 0) return fail(makeError(kAssetWriterErrorEncode, "AAC encoder: " + avErrorText(rc)));
        if (auto e = w.drain(w.audio, w.audioStream); e.isError()) return fail(e.releaseError());
    }
    int rc = avcodec_send_frame(w.video, nullptr);
    if (rc < 0) return fail(makeError(kAssetWriterErrorEncode, "H.264 encoder: " + avErrorText(rc)));
    if (auto e = w.drain(w.video, w.videoStream); e.isError()) return fail(e.releaseError());

    // Needs the packets of both tracks, so it comes after both flushes. The muxer moves the index
    // to the front of the file here.
    rc = av_write_trailer(w.format);
    if (rc < 0) return fail(makeError(kAssetWriterErrorWrite, "cannot finish " + w.path.string() + ": " + avErrorText(rc)));
    // Pushes out the bytes still buffered, so that a write error shows in pb->error before the
    // handle is gone.
    avio_flush(w.format->pb);
    if (w.format->pb->error < 0)
        return fail(makeError(kAssetWriterErrorWrite, "cannot write " + w.path.string() + ": " +
                                                          avErrorText(w.format->pb->error)));
    rc = avio_closep(&w.format->pb);
    // Cleared before the result is checked: avio_closep has dropped the handle even when it
    // reports an error, and release() must not close it again.
    w.fileOpen = false;
    if (rc < 0) return fail(makeError(kAssetWriterErrorWrite, "cannot close " + w.path.string() + ": " + avErrorText(rc)));
    // With this set, the destructor does not cancel, and the finished file stays.
    w.ended = true;
    w.release();
    return {};
}

void AssetWriter::cancel() {
    // A finished or failed writer has already freed its format context. Returning here keeps a
    // late cancel from deleting a finished file.
    if (impl_->ended && !impl_->format) return;
    impl_->ended = true;
    impl_->release();
    impl_->removeFile();
}

}  // namespace media
