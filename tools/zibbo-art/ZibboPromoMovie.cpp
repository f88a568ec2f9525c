/*
 * Draws a short clip with cairo and encodes it to an MP4 with H.264 picture and AAC sound through
 * FFmpeg's libraries. After checking the spec, the code opens both encoders and writes the header;
 * then for each picture it paints one reused surface, converts it to YUV, encodes it and sends the
 * sound due by that time. Both encoders write through one MovieFile, whose calls must run in this
 * order: openVideo and openAudio, start, send, a null send per encoder, finish. Failures surface
 * as std::runtime_error.
 */
#include "tools/zibbo-art/ZibboPromoMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/zibbo-art/ZibboSounds.h"

namespace zibboart {
namespace {

// Fills a five-pointed star in the current source colour. Ten corners 36 degrees apart alternate
// between the radius r and 0.42 r, starting at -90 degrees, which points up because cairo's y axis
// runs down.
void star(cairo_t* cr, double x, double y, double r) {
    for (int i = 0; i < 10; ++i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double d = i % 2 == 0 ? r : r * 0.42;
        if (i == 0)
            cairo_move_to(cr, x + d * std::cos(a), y + d * std::sin(a));
        else
            cairo_line_to(cr, x + d * std::cos(a), y + d * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// One frame at time t: the flat field, a band of twinkling stars along the
// top and bottom edges and a note bouncing in the left and right margins.
// The middle third stays the plain field.
void drawFrame(cairo_t* cr, int w, int h, double t, const std::array<int, 3>& field) {
    cairo_set_source_rgb(cr, field[0] / 255.0, field[1] / 255.0, field[2] / 255.0);
    cairo_paint(cr);
    // Stars sit half a band from the edge with a radius of at most 0.4 band, so they stay inside
    // it: at h = 360 the band is 60, and the top stars reach from y = 6 to y = 54.
    const double band = h / 6.0;
    for (int i = 0; i < 8; ++i) {
        const double phase = t * 3.0 + i * 0.9;
        const double glow = 0.5 + 0.5 * std::sin(phase);
        cairo_set_source_rgba(cr, 1.0, 0.92, 0.45, 0.35 + 0.65 * glow);
        const double x = (i + 0.5) * w / 8.0;
        star(cr, x, band * 0.5, band * (0.2 + 0.2 * glow));
        // Mirrored in x and sized by 1 - glow, so a bottom star shrinks while its partner on top
        // grows.
        star(cr, w - x, h - band * 0.5, band * (0.2 + 0.2 * (1 - glow)));
    }
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? w / 6.0 : w * 5.0 / 6.0;
        // The half-turn added for side 1 makes the two notes move in opposite directions, each up
        // to h / 7 from the middle.
        const double y = h / 2.0 + std::sin(t * 4.0 + side * std::numbers::pi) * h / 7.0;
        const double r = h / 22.0;
        cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
        // The scale applies only while the arc is added, turning it into an ellipse. cairo_restore
        // resets the transform but keeps the path, so the fill afterwards still paints the head.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 1.25, 1.0);
        cairo_arc(cr, 0, 0, r, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        cairo_fill(cr);
        // The stem starts at 1.05 r, inside the head's half-width of 1.25 r, so the two shapes
        // join.
        cairo_rectangle(cr, x + r * 1.05, y - r * 3.2, r * 0.35, r * 3.2);
        cairo_fill(cr);
        cairo_move_to(cr, x + r * 1.4, y - r * 3.2);
        cairo_curve_to(cr, x + r * 2.6, y - r * 2.6, x + r * 2.2, y - r * 1.6, x + r * 2.8, y - r * 1.2);
        cairo_set_line_width(cr, r * 0.35);
        cairo_stroke(cr);
    }
}

// A rising arpeggio, one note per quarter second, with a soft bell tone.
std::vector<float> tune(const PromoMovieSpec& spec) {
    static const double notes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25, 587.33, 698.46};
    const auto total = static_cast<size_t>(spec.seconds * spec.sampleRate);
    std::vector<float> out(total, 0.0f);
    const double step = 0.25;
    for (size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / spec.sampleRate;
        // The index of the current note, with u the time since it began. The eight notes repeat
        // after two seconds: at t = 2.3, n is 9, which picks the second note, and u is 0.05.
        const int n = static_cast<int>(t / step);
        const double u = t - n * step;
        const double f = notes[n % 8];
        // A 2.5 ms attack avoids a click at the onset; the decay leaves about a tenth of the level
        // after a quarter second.
        const double env = std::exp(-u * 9.0) * std::min(1.0, u * 400.0);
        double v = std::sin(2 * std::numbers::pi * f * t) + 0.3 * std::sin(2 * std::numbers::pi * 2 * f * t);
        // Fade in and out over the first and last 0.2 s.
        const double edge = std::min({1.0, t / 0.2, (spec.seconds - t) / 0.2});
        // The tone and its overtone add up to at most 1.3, so samples stay within 0.364 of zero
        // and cannot clip.
        out[i] = static_cast<float>(0.28 * env * v * std::max(0.0, edge));
    }
    return out;
}

// BT.601 limited range, the H.264 default: cairo's xRGB pixels into the
// frame's Y, U and V planes (chroma from 2 x 2 averages).
void fillYuv(AVFrame* f, const std::uint8_t* argb, int stride, int w, int h) {
    // Channel c is 0 for red, 1 for green, 2 for blue. Cairo stores a pixel as a native 32-bit
    // word, so on a little-endian machine blue is byte 0 and red byte 2.
    auto px = [&](int x, int y, int c) { return argb[static_cast<size_t>(y) * stride + x * 4 + (2 - c)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = px(x, y, 0), g = px(x, y, 1), b = px(x, y, 2);
            // Rows are addressed through linesize, which may exceed the width because of padding.
            // White gives 56228 / 256 + 16 = 235 and black gives 16, the ends of the limited
            // range.
            f->data[0][static_cast<size_t>(y) * f->linesize[0] + x] =
                static_cast<std::uint8_t>(std::clamp((66 * r + 129 * g + 25 * b + 128) / 256 + 16, 0, 255));
        }
    // One chroma sample covers four pixels, so w and h must be even, which writePromoMovie checks.
    // For greys the weights cancel out and both planes get 128.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    r += px(2 * x + dx, 2 * y + dy, 0);
                    g += px(2 * x + dx, 2 * y + dy, 1);
                    b += px(2 * x + dx, 2 * y + dy, 2);
                }
            r /= 4, g /= 4, b /= 4;
            f->data[1][static_cast<size_t>(y) * f->linesize[1] + x] =
                static_cast<std::uint8_t>(std::clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128, 0, 255));
            f->data[2][static_cast<size_t>(y) * f->linesize[2] + x] =
                static_cast<std::uint8_t>(std::clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128, 0, 255));
        }
}

// Owns the codec context; the stream belongs to the MovieFile's format context and must not be
// freed here. Pass it by reference, since a copy would free the same context again.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&ctx); }
};

// Owns the muxer and one packet that both encoders share in turn.
class MovieFile {
public:
    explicit MovieFile(const std::filesystem::path& path) : path_(path) {
        // The format is named outright, so the path's extension does not decide it.
        const int rc = avformat_alloc_output_context2(&oc_, nullptr, "mp4", path.c_str());
        if (rc < 0 || !oc_) throw std::runtime_error("promo movie: " + avErrorText(rc));
        oc_->flags |= AVFMT_FLAG_BITEXACT;
        pkt_ = av_packet_alloc();
        if (!pkt_) throw std::runtime_error("promo movie: out of memory");
    }
    ~MovieFile() {
        // The output must be closed while the format context that holds its handle still exists.
        // Before start() has opened it, pb is null and there is nothing to close.
        if (oc_ && oc_->pb) avio_closep(&oc_->pb);
        av_packet_free(&pkt_);
        avformat_free_context(oc_);
    }
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    void openVideo(Encoder& e, const PromoMovieSpec& spec) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) throw std::runtime_error("promo movie: no H.264 encoder (libx264)");
        e.ctx = avcodec_alloc_context3(codec);
        if (!e.ctx) throw std::runtime_error("promo movie: out of memory");
        e.ctx->width = spec.width;
        e.ctx->height = spec.height;
        e.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, so a frame's pts is simply its index.
        e.ctx->time_base = AVRational{1, spec.fps};
        e.ctx->framerate = AVRational{spec.fps, 1};
        // At most two seconds between key frames, which bounds how far a player must decode when
        // seeking.
        e.ctx->gop_size = spec.fps * 2;
        e.ctx->max_b_frames = 0;
        e.ctx->thread_count = 1;  // one thread: the same bytes every build
        e.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        // These are the encoder's private options and must be set before open(), which reads them
        // when it starts the codec.
        av_opt_set(e.ctx->priv_data, "preset", "medium", 0);
        av_opt_set(e.ctx->priv_data, "profile", "baseline", 0);
        av_opt_set(e.ctx->priv_data, "crf", "30", 0);
        av_opt_set(e.ctx->priv_data, "x264-params", "log=-1", 0);
        open(e, codec);
    }

    void openAudio(Encoder& e, const PromoMovieSpec& spec) {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) throw std::runtime_error("promo movie: no AAC encoder");
        e.ctx = avcodec_alloc_context3(codec);
        if (!e.ctx) throw std::runtime_error("promo movie: out of memory");
        // Planar float with one channel means a single plane, so the samples from tune() can be
        // copied in unconverted.
        e.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        e.ctx->sample_rate = spec.sampleRate;
        av_channel_layout_default(&e.ctx->ch_layout, 1);
        e.ctx->bit_rate = 48000;
        // One tick is one sample, so an audio pts is a sample position.
        e.ctx->time_base = AVRational{1, spec.sampleRate};
        e.ctx->thread_count = 1;
        e.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        open(e, codec);
    }

    // Call it once both encoders are open: the header describes the streams that exist by then.
    void start() {
        int rc = avio_open(&oc_->pb, path_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) throw std::runtime_error("promo movie: cannot write " + path_.string() + ": " + avErrorText(rc));
        if ((rc = avformat_write_header(oc_, nullptr)) < 0) throw std::runtime_error("promo movie: " + avErrorText(rc));
    }

    // Sends a frame (none: the end) and writes what the encoder gives back.
    void send(Encoder& e, const AVFrame* frame) {
        int rc = avcodec_send_frame(e.ctx, frame);
        if (rc < 0) throw std::runtime_error("promo movie: encode: " + avErrorText(rc));
        // One frame may yield no packet or several, so this drains until the encoder wants more
        // input (EAGAIN) or, after a null frame, has ended (EOF).
        while ((rc = avcodec_receive_packet(e.ctx, pkt_)) == 0) {
            // Encoders count in their own ticks, while writing the header may have changed the
            // stream's time base, so it is read here rather than remembered.
            av_packet_rescale_ts(pkt_, e.ctx->time_base, e.stream->time_base);
            pkt_->stream_index = e.stream->index;
            // The muxer takes over the packet's data and leaves pkt_ blank, ready for the next
            // round.
            if ((rc = av_interleaved_write_frame(oc_, pkt_)) < 0)
                throw std::runtime_error("promo movie: write: " + avErrorText(rc));
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) throw std::runtime_error("promo movie: " + avErrorText(rc));
    }

    // Call after both encoders have been drained; the trailer completes the index an MP4 player
    // needs.
    void finish() {
        const int rc = av_write_trailer(oc_);
        if (rc < 0) throw std::runtime_error("promo movie: " + avErrorText(rc));
    }

private:
    void open(Encoder& e, const AVCodec* codec) {
        // Must precede avcodec_open2: the encoder then puts its headers in the context, from where
        // they are copied into the stream parameters below, instead of repeating them in the
        // packets.
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER) e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(e.ctx, codec, nullptr);
        if (rc < 0) throw std::runtime_error(std::string("promo movie: open ") + codec->name + ": " + avErrorText(rc));
        e.stream = avformat_new_stream(oc_, nullptr);
        if (!e.stream) throw std::runtime_error("promo movie: out of memory");
        if ((rc = avcodec_parameters_from_context(e.stream->codecpar, e.ctx)) < 0)
            throw std::runtime_error("promo movie: " + avErrorText(rc));
        e.stream->time_base = e.ctx->time_base;
    }

    std::filesystem::path path_;
    AVFormatContext* oc_ = nullptr;
    AVPacket* pkt_ = nullptr;
};

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

}  // namespace

void writePromoMovie(const std::filesystem::path& path, const PromoMovieSpec& spec) {
    // Checked before anything is opened, so a bad spec throws without touching the file at path.
    if (spec.width <= 0 || spec.height <= 0 || spec.width % 2 || spec.height % 2 || spec.fps <= 0 ||
        spec.seconds <= 0 || spec.sampleRate <= 0)
        throw std::runtime_error("promo movie: bad size, rate or length");
    for (int c : spec.fieldRgb)
        if (c < 0 || c > 255) throw std::runtime_error("promo movie: bad field colour");
    MovieFile file(path);
    Encoder video, audio;
    file.openVideo(video, spec);
    file.openAudio(audio, spec);
    file.start();

    std::unique_ptr<AVFrame, FrameDeleter> vf(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> af(av_frame_alloc());
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, spec.width, spec.height));
    if (!vf || !af || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("promo movie: out of memory");
    vf->format = AV_PIX_FMT_YUV420P;
    vf->width = spec.width;
    vf->height = spec.height;
    if (av_frame_get_buffer(vf.get(), 0) < 0) throw std::runtime_error("promo movie: out of memory");

    const std::vector<float> sound = tune(spec);
    // An encoder that accepts any frame length reports 0; 1024 samples are used then.
    const int frameSize = audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024;
    const auto frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
    size_t soundPos = 0;
    for (int n = 0; n < frames; ++n) {
        cairo_t* cr = cairo_create(surface.get());
        drawFrame(cr, spec.width, spec.height, static_cast<double>(n) / spec.fps, spec.fieldRgb);
        cairo_destroy(cr);
        // Cairo may hold back drawing, so it is flushed before the pixels are read directly.
        cairo_surface_flush(surface.get());
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a fresh one in that case, so that fillYuv does not overwrite data in use.
        if (av_frame_make_writable(vf.get()) < 0) throw std::runtime_error("promo movie: out of memory");
        fillYuv(vf.get(), cairo_image_surface_get_data(surface.get()), cairo_image_surface_get_stride(surface.get()),
                spec.width, spec.height);
        vf->pts = n;
        file.send(video, vf.get());
        // The sound up to the end of this frame, in whole encoder frames.
        const auto until = static_cast<size_t>(static_cast<double>(n + 1) / spec.fps * spec.sampleRate);
        // Keeps the sound in step with the picture without running ahead. At 25 fps and 44100 Hz,
        // picture 0 ends at sample 1764, so one frame of 1024 is sent; picture 1 ends at 3528 and
        // lets two more through. The last picture releases all that remains, and only there can a
        // frame be short.
        while (soundPos < sound.size() && (soundPos + static_cast<size_t>(frameSize) <= until || n == frames - 1)) {
            const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(frameSize), sound.size() - soundPos));
            // Drops the previous buffer and resets the fields, so format, rate, layout and sample
            // count have to be set again before av_frame_get_buffer sizes the new one.
            av_frame_unref(af.get());
            af->format = audio.ctx->sample_fmt;
            af->sample_rate = audio.ctx->sample_rate;
            av_channel_layout_copy(&af->ch_layout, &audio.ctx->ch_layout);
            af->nb_samples = count;
            if (av_frame_get_buffer(af.get(), 0) < 0) throw std::runtime_error("promo movie: out of memory");
            std::copy_n(sound.data() + soundPos, count, reinterpret_cast<float*>(af->data[0]));
            af->pts = static_cast<std::int64_t>(soundPos);
            file.send(audio, af.get());
            soundPos += static_cast<size_t>(count);
        }
    }
    // Encoders may still hold delayed frames; the null frames push those out before the trailer is
    // written.
    file.send(video, nullptr);
    file.send(audio, nullptr);
    file.finish();
}

}  // namespace zibboart
