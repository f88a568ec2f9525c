/*
 * Plays a video file into an image view, with its sound sent to an audio queue. A worker thread
 * reads and decodes the file into two bounded queues; a repeating timer on the main run loop takes
 * out what is due, shows the newest due frame and passes the sound on to a ring that the audio
 * callbacks empty. The run loop's clock sets the pace for both. The decoder's mutex guards the
 * queues and the seek, eof and quit flags, and its condition variable wakes either side. Going
 * back to the start is a request: the main thread sets the seek flag and the worker does the
 * rewinding.
 */
#include "platform/media/MoviePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutputQueue.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/NotificationCenter.h"

namespace media {
namespace {

// Decoding pauses once both this many frames and kAudioAhead seconds of sound are queued. The hard
// limits further down pause it when one queue grows long while the other is still short.
constexpr size_t kVideoAhead = 8;           // frames kept ahead
constexpr double kAudioAhead = 1.0;         // seconds of sound kept ahead
constexpr size_t kVideoHardLimit = 32;      // never more frames than this
constexpr double kAudioHardLimit = 8.0;
constexpr double kEpsilon = 1e-6;
constexpr double kManualClockWait = 5.0;    // real seconds a manual-clock tick waits for the decoder
constexpr std::uint32_t kSoundBufferFrames = 2205;  // 50 ms
constexpr int kSoundBuffers = 3;

foundation::Error playerError(long code, const std::string& message) {
    return foundation::Error{MoviePlayer::kErrorDomain, code, message};
}

struct VideoFrame {
    double pts;
    ui::ImagePtr image;
};

// Pixel memory for the frames' bitmaps, handed back when the last image of a
// frame goes (on whichever thread lets go of it), so that a playing video
// takes no fresh, zeroed memory per frame. The pool outlives the player
// while images of its frames live on in views.
class FrameMemory : public std::enable_shared_from_this<FrameMemory> {
public:
    // Above kVideoHardLimit, so the buffers of a full queue of 32 frames that rewind() drops can
    // be kept for reuse.
    static constexpr size_t kKeep = 40;  // free buffers kept

    // A bitmap of w x h whose pixels the caller fills; none when out of memory.
    cairo_surface_t* surface(int w, int h) {
        // Cairo chooses the row length; for ARGB32 a width of 640 gives 2560 bytes, so 640 x 480
        // takes 1,228,800 bytes.
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
        if (stride <= 0 || h <= 0) return nullptr;
        const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
        std::unique_ptr<std::uint8_t[]> buffer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Free buffers share one size. When the frame size changes, the old ones are dropped
            // here, and those still in use are freed by takeBack() when they return.
            if (bytes_ != bytes) {
                free_.clear();
                bytes_ = bytes;
            }
            if (!free_.empty()) {
                buffer = std::move(free_.back());
                free_.pop_back();
            }
        }
        // Left uninitialised on purpose, since the caller overwrites the pixels; a reused buffer
        // still holds an earlier frame.
        if (!buffer) buffer.reset(new (std::nothrow) std::uint8_t[bytes]);
        if (!buffer) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create_for_data(buffer.get(), CAIRO_FORMAT_ARGB32, w, h, stride);
        // The surface does not own its pixels. This record does, and it also holds the pool, so
        // both last until cairo destroys the surface and calls done(). Moving the buffer leaves
        // its address unchanged, so the surface's pointer stays valid.
        auto* back = new Return{shared_from_this(), std::move(buffer), bytes};
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_set_user_data(s, &kKey, back, &Return::done) != CAIRO_STATUS_SUCCESS) {
            // The record is not attached to the surface on this path, so done() will not run and
            // the buffer is freed here instead of going back to the pool.
            delete back;
            cairo_surface_destroy(s);
            return nullptr;
        }
        return s;
    }

private:
    struct Return {
        std::shared_ptr<FrameMemory> pool;
        std::unique_ptr<std::uint8_t[]> buffer;
        size_t bytes;
        static void done(void* data) {
            // The record is destroyed after takeBack() has returned and released the mutex. This
            // matters when it holds the last reference to the pool, which then goes with it.
            std::unique_ptr<Return> r(static_cast<Return*>(data));
            r->pool->takeBack(std::move(r->buffer), r->bytes);
        }
    };
    void takeBack(std::unique_ptr<std::uint8_t[]> buffer, size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes == bytes_ && free_.size() < kKeep) free_.push_back(std::move(buffer));
    }

    // Cairo tells user data apart by the key's address; its content is not used.
    static inline const cairo_user_data_key_t kKey{};
    std::mutex mutex_;
    size_t bytes_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> free_;
};
// Mono 16-bit samples at kSampleRate. The time is counted from the samples made so far, not taken
// from the file's timestamps.
struct AudioChunk {
    double pts;
    std::vector<std::int16_t> samples;
};

}  // namespace

// Opens the file on the main thread, then decodes on its own worker into two
// bounded queues that the main thread drains.
struct MoviePlayer::Decoder {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    int videoIndex = -1;
    int soundIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    std::shared_ptr<FrameMemory> frameMemory = std::make_shared<FrameMemory>();
    double frameInterval = 1.0 / 30;
    double videoStart = 0;  // the video stream's first timestamp, in seconds

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<VideoFrame> frames;
    std::deque<AudioChunk> chunks;
    double soundQueued = 0;  // seconds in `chunks`
    double videoEnd = -1;    // pts of the newest queued frame
    double soundEnd = 0;     // end of the newest queued sound
    double endTime = 0;      // at eof: where the video ends
    bool eof = false;
    bool quit = false;
    bool seek = false;
    std::int64_t soundOut = 0;  // samples made since the start (worker)
    double lastVideoPts = 0;    // worker
    std::thread thread;

    // The worker uses the codec, scaler and file contexts without the lock, so it must be joined
    // before they are freed. Contexts that open() did not get as far as creating are null, which
    // these calls accept.
    ~Decoder() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        cv.notify_all();
        if (thread.joinable()) thread.join();
        sws_freeContext(sws);
        swr_free(&swr);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        avformat_close_input(&fmt);
    }

    // A failure may leave some contexts allocated; the destructor releases them. A missing or
    // undecodable audio track is no failure, a missing video track is.
    foundation::ErrorOr<void> open(const std::filesystem::path& path) {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
            return playerError(kErrorUnreadable, "the video file cannot be opened");
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            return playerError(kErrorUnreadable, "the video file cannot be read");
        videoIndex = openStream(AVMEDIA_TYPE_VIDEO, &video);
        soundIndex = openStream(AVMEDIA_TYPE_AUDIO, &sound);
        if (videoIndex < 0) return playerError(kErrorNoVideo, "the file holds no video that can be decoded");
        AVStream* vs = fmt->streams[videoIndex];
        AVRational rate = av_guess_frame_rate(fmt, vs, nullptr);
        // This also sets the timer's period. 25 fps gives 0.04 s; 120 fps is held at 1/60 s, so a
        // tick may then find several frames due and shows the last of them.
        if (rate.num > 0 && rate.den > 0) frameInterval = std::clamp(av_q2d(av_inv_q(rate)), 1.0 / 60, 0.2);
        if (vs->start_time != AV_NOPTS_VALUE) videoStart = vs->start_time * av_q2d(vs->time_base);
        if (sound) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &sound->ch_layout,
                                    sound->sample_fmt, sound->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                // Without a resampler the video plays silently. The index has to be reset as well,
                // because ahead() and ready() take it as the sign that sound is to be expected.
                swr_free(&swr);
                avcodec_free_context(&sound);
                soundIndex = -1;
            }
        }
        return {};
    }

    // Returns the stream's index, or -1 when there is none of this type or its decoder does not
    // open. The context is handed over on success alone, so a null context means the track is
    // absent.
    int openStream(AVMediaType type, AVCodecContext** context) {
        const AVCodec* codec = nullptr;
        int index = av_find_best_stream(fmt, type, -1, -1, &codec, 0);
        if (index < 0 || !codec) return -1;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c || avcodec_parameters_to_context(c, fmt->streams[index]->codecpar) < 0 ||
            avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return -1;
        }
        *context = c;
        return index;
    }

    void start() { thread = std::thread([this] { run(); }); }

    // With the mutex held.
    bool ahead() const {
        // Covers files whose tracks lie far apart. With 8 frames but 0.4 s of sound queued
        // decoding goes on, at most until 32 frames are waiting.
        if (frames.size() >= kVideoHardLimit || soundQueued >= kAudioHardLimit) return true;
        const bool videoAhead = frames.size() >= kVideoAhead;
        const bool soundAhead = soundIndex < 0 || soundQueued >= kAudioAhead;
        return videoAhead && soundAhead;
    }
    // With the mutex held: what the main thread needs for `position` is in.
    bool ready(double position) const {
        // A pending seek means the queues still hold the old pass, so the answer is no. At the end
        // of the file, or with the queues full, waiting longer would bring nothing more, so it is
        // yes.
        if (eof || seek || ahead()) return !seek;
        // The newest frame must lie beyond the position: only then are the frames due by now known
        // to be in the queue.
        const bool videoIn = videoEnd > position + kEpsilon;
        const bool soundIn = soundIndex < 0 || soundEnd > position + kEpsilon;
        return videoIn && soundIn;
    }

    void run() {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (packet && frame) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // At the end of the file the worker sleeps here until a seek or quit. The lock is
                // not held while reading and decoding, so the main thread can drain the queues
                // meanwhile.
                cv.wait(lock, [&] { return quit || seek || (!eof && !ahead()); });
                if (quit) break;
                if (seek) {
                    // rewind() takes the mutex itself, and it is not recursive.
                    lock.unlock();
                    rewind();
                    continue;
                }
            }
            // Any read error counts as the end of the file. The null packets make the decoders
            // give out the frames they still hold back, which must be queued before eof is set.
            if (av_read_frame(fmt, packet) < 0) {
                if (video) decode(video, nullptr, frame);
                if (sound) decode(sound, nullptr, frame);
                std::lock_guard<std::mutex> lock(mutex);
                // If a seek was requested meanwhile, this end belongs to the old pass; the loop
                // goes round and rewinds instead.
                if (!seek) {
                    eof = true;
                    // The last frame stays up for one interval, or until the sound ends if that is
                    // later. At 25 fps a last frame at 9.96 s ends at 10.0 s; with 10.05 s of
                    // sound the end is 10.05 s.
                    endTime = std::max(lastVideoPts + frameInterval, soundOut / static_cast<double>(kSampleRate));
                }
                cv.notify_all();
                continue;
            }
            if (packet->stream_index == videoIndex)
                decode(video, packet, frame);
            else if (packet->stream_index == soundIndex)
                decode(sound, packet, frame);
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Runs on the worker. Flushing also brings the decoders out of the drained state they are in
    // after the end of the file, so they accept packets again; restarting the resampler discards
    // samples left inside it.
    void rewind() {
        av_seek_frame(fmt, -1, fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0, AVSEEK_FLAG_BACKWARD);
        if (video) avcodec_flush_buffers(video);
        if (sound) avcodec_flush_buffers(sound);
        if (swr) {
            swr_close(swr);
            swr_init(swr);
        }
        soundOut = 0;
        lastVideoPts = 0;
        // The queues are emptied and the flag cleared under one lock, so the main thread cannot
        // see the seek as done while old frames remain. A further request made during the rewind
        // is met by it too, since nothing has been decoded since.
        std::lock_guard<std::mutex> lock(mutex);
        frames.clear();
        chunks.clear();
        soundQueued = 0;
        videoEnd = -1;
        soundEnd = 0;
        eof = false;
        seek = false;
        cv.notify_all();
    }

    void decode(AVCodecContext* c, const AVPacket* packet, AVFrame* frame) {
        // A packet the decoder refuses is skipped and playback goes on. A null packet starts
        // draining, and the loop below runs whatever the result.
        if (avcodec_send_packet(c, packet) < 0 && packet) return;
        // One packet may yield no frame or several. Receiving until the decoder has nothing left
        // also makes room for the next packet.
        while (avcodec_receive_frame(c, frame) == 0) {
            if (c == video)
                addVideo(frame);
            else
                addSound(frame);
            av_frame_unref(frame);
        }
    }

    void addVideo(const AVFrame* f) {
        AVStream* vs = fmt->streams[videoIndex];
        const std::int64_t ts = f->best_effort_timestamp;
        // Times count from the stream's first timestamp: with a time base of 1/12800, a tick count
        // of 1024 and a start of 0 this is 0.08 s. A frame without a timestamp follows the
        // previous one by one interval.
        const double pts = ts == AV_NOPTS_VALUE ? lastVideoPts + frameInterval : ts * av_q2d(vs->time_base) - videoStart;
        // One conversion straight into the bitmap's format (cairo's ARGB32
        // is BGRA in memory on little-endian machines); a source without
        // alpha comes out opaque.
        sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                   f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // The cached scaler is replaced when the size or pixel format changes in mid-stream. If
        // none can be made the frame is left out.
        if (!sws) return;
        cairo_surface_t* surface = frameMemory->surface(f->width, f->height);
        if (!surface) return;
        uint8_t* dst[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
        int dstStride[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        // Video is opaque: a source with alpha has its alpha bytes set.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA))
            for (int y = 0; y < f->height; ++y) {
                uint8_t* row = dst[0] + static_cast<std::ptrdiff_t>(y) * dstStride[0];
                for (int x = 0; x < f->width; ++x) row[x * 4 + 3] = 0xff;
            }
        cairo_surface_mark_dirty(surface);
        auto image = ui::Image::withSurface(surface, 1.0);
        cairo_surface_destroy(surface);
        // Frames timed before the start are pinned to 0, so they are due at once.
        lastVideoPts = std::max(0.0, pts);
        std::lock_guard<std::mutex> lock(mutex);
        // A frame decoded after a seek was requested belongs to the old pass and is dropped. The
        // conversion above ran without the lock, which is held just for queueing.
        if (seek || quit) return;
        frames.push_back({lastVideoPts, std::move(image)});
        videoEnd = std::max(videoEnd, lastVideoPts);
        cv.notify_all();
    }

    void addSound(const AVFrame* f) {
        // An upper bound that includes samples buffered in the resampler; the vector is cut to the
        // number really made.
        const int room = swr_get_out_samples(swr, f->nb_samples);
        if (room <= 0) return;
        std::vector<std::int16_t> samples(static_cast<size_t>(room));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int made = swr_convert(swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (made <= 0) return;
        samples.resize(static_cast<size_t>(made));
        // Once kSampleRate samples have been made, the next chunk starts at 1.0 s. The count goes
        // up even if the chunk is dropped below for a seek, as rewind() sets it back to 0.
        const double pts = soundOut / static_cast<double>(kSampleRate);
        soundOut += made;
        std::lock_guard<std::mutex> lock(mutex);
        if (seek || quit) return;
        soundQueued += made / static_cast<double>(kSampleRate);
        soundEnd = soundOut / static_cast<double>(kSampleRate);
        chunks.push_back({pts, std::move(samples)});
        cv.notify_all();
    }
};

// The sound's way out: a ring of samples the main thread fills as the video
// time passes, drained by the output queue's callbacks, which never wait (a
// busy ring gives silence for that buffer).
struct MoviePlayer::Sound {
    std::unique_ptr<audio::AudioOutputQueue> queue;
    std::mutex mutex;
    // Four seconds of mono sound, written by the main thread and read by the audio thread.
    std::vector<std::int16_t> ring = std::vector<std::int16_t>(static_cast<size_t>(kSampleRate) * 4);
    size_t head = 0;
    size_t size = 0;

    ~Sound() {
        // The callback uses the ring and the mutex, which are declared after the queue and so
        // destroyed before it. The queue is therefore disposed of first, while both still exist.
        if (queue) queue->dispose();
    }

    bool open(const std::shared_ptr<audio::OutputBackend>& backend) {
        // Captures this object's address, so a Sound must not move once opened. A buffer is
        // refilled and queued again until the queue is being disposed of.
        auto callback = [this](audio::AudioOutputQueue& q, audio::AudioQueueBufferRef buffer) {
            if (q.isDisposing()) return;
            fill(buffer);
            q.enqueueBuffer(buffer);
        };
        if (audio::AudioOutputQueue::create(audio::linearPCM(kSampleRate, 1), callback, queue, backend) != audio::kNoErr)
            return false;
        for (int i = 0; i < kSoundBuffers; ++i) {
            audio::AudioQueueBufferRef buffer = nullptr;
            if (queue->allocateBuffer(kSoundBufferFrames * 2, &buffer) != audio::kNoErr) return false;
            // The ring is still empty, so the first buffers hold silence and start the cycle of
            // callbacks.
            fill(buffer);
            queue->enqueueBuffer(buffer);
        }
        return true;
    }

    void push(const std::vector<std::int16_t>& samples) {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::int16_t s : samples) {
            if (size == ring.size()) return;  // far behind: the rest is dropped
            // Writes wrap round: in a ring of 8 with head 6 and 3 samples waiting, the next one
            // goes to (6 + 3) % 8 = 1.
            ring[(head + size) % ring.size()] = s;
            ++size;
        }
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        head = size = 0;
    }

    // Audio thread.
    void fill(audio::AudioQueueBufferRef buffer) {
        auto* out = static_cast<std::int16_t*>(buffer->audioData);
        const size_t want = buffer->audioDataBytesCapacity / 2;
        size_t got = 0;
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            got = std::min(want, size);
            for (size_t i = 0; i < got; ++i) out[i] = ring[(head + i) % ring.size()];
            head = (head + got) % ring.size();
            size -= got;
        }
        // Whatever the ring could not supply becomes silence, and the buffer is handed over full,
        // so its length does not depend on how much sound was ready.
        std::fill(out + got, out + want, std::int16_t{0});
        buffer->audioDataByteSize = static_cast<std::uint32_t>(want * 2);
    }
};

MoviePlayer::MoviePlayer(std::filesystem::path file, std::shared_ptr<audio::OutputBackend> backend)
    : file_(std::move(file)), backend_(std::move(backend)), view_(std::make_shared<ui::ImageView>()) {
    view_->setContentMode(ui::ContentMode::ScaleAspectFit);
    view_->setBackgroundColor(ui::Color::black());
}

MoviePlayer::~MoviePlayer() {
    // The timer goes first so that no tick reaches the objects released next. Letting go of the
    // decoder waits for its worker to end.
    stopClock();
    sound_.reset();
    decoder_.reset();
}

void MoviePlayer::prepareToPlay() {
    if (prepared_) return;
    // Set before opening, so a file that failed is not tried again; isPreparedToPlay() stays false
    // because there is no decoder.
    prepared_ = true;
    auto decoder = std::make_shared<Decoder>();
    if (auto opened = decoder->open(file_); opened.isError()) {
        error_ = opened.releaseError();
        if (autoplay_) failLater();
        return;
    }
    decoder_ = decoder;
    if (decoder_->sound) {
        auto sound = std::make_unique<Sound>();
        // If the output cannot be opened the video plays without sound; tick() still empties the
        // sound queue so that decoding does not stall on it.
        if (sound->open(backend_ ? backend_ : audio::OutputBackend::defaultBackend())) sound_ = std::move(sound);
    }
    decoder_->start();
    if (autoplay_) play();
}

bool MoviePlayer::isPreparedToPlay() const { return prepared_ && decoder_ != nullptr; }

void MoviePlayer::play() {
    if (!prepared_) {
        // With autoplay on, prepareToPlay() would itself start playing or report the failure. It
        // is switched off for the call so that this happens once, below.
        const bool autoplay = autoplay_;
        autoplay_ = false;
        prepareToPlay();
        autoplay_ = autoplay;
    }
    if (!decoder_) {
        failLater();
        return;
    }
    if (state_ == PlaybackState::Playing) return;
    // The clock must be set before the state turns to Playing, since currentPlaybackTime() relies
    // on it from then on. The direct tick() shows a frame that is already due without waiting one
    // interval.
    startClock();
    setState(PlaybackState::Playing);
    tick();
}

void MoviePlayer::pause() {
    if (state_ != PlaybackState::Playing) return;
    // Read while the state is still Playing; afterwards currentPlaybackTime() just returns
    // position_.
    position_ = currentPlaybackTime();
    stopClock();
    if (sound_) sound_->queue->pause();
    setState(PlaybackState::Paused);
}

void MoviePlayer::stop() {
    // Nothing to do when already stopped at the start, as after finish(). A paused player passes
    // and is rewound.
    if (state_ == PlaybackState::Stopped && position_ == 0) return;
    stopClock();
    position_ = 0;
    if (decoder_) {
        std::lock_guard<std::mutex> lock(decoder_->mutex);
        decoder_->seek = true;
        decoder_->cv.notify_all();
    }
    if (sound_) {
        sound_->queue->pause();
        sound_->clear();
    }
    if (state_ != PlaybackState::Stopped) setState(PlaybackState::Stopped);
}

double MoviePlayer::currentPlaybackTime() const {
    if (state_ != PlaybackState::Playing) return position_;
    return foundation::RunLoop::main().now() - clockStart_;
}

double MoviePlayer::duration() const {
    // The container's duration is in units of AV_TIME_BASE: 12,500,000 becomes 12.5 s. Unknown
    // durations and a player without a decoder give 0.
    if (!decoder_ || !decoder_->fmt || decoder_->fmt->duration == AV_NOPTS_VALUE) return 0;
    return decoder_->fmt->duration / static_cast<double>(AV_TIME_BASE);
}

double MoviePlayer::decodedUntil() const {
    if (!decoder_) return 0;
    std::lock_guard<std::mutex> lock(decoder_->mutex);
    // Before the first frame is queued, and again after a rewind, this is -1.
    return decoder_->eof ? decoder_->endTime : decoder_->videoEnd;
}

void MoviePlayer::setState(PlaybackState state) {
    state_ = state;
    foundation::NotificationCenter::defaultCenter().post(kPlaybackStateDidChangeNotification, this);
}

void MoviePlayer::startClock() {
    auto& loop = foundation::RunLoop::main();
    // Backdated by the position so that playing resumes there: at clock time 100 with position 2.5
    // the start is 97.5, and at 103 the position is 5.5.
    clockStart_ = loop.now() - position_;
    // Removes an earlier timer, so that at most one is running.
    stopClock();
    timer_ = loop.scheduleTimer(decoder_->frameInterval, true, [this] { tick(); }, this);
    if (sound_) sound_->queue->start();
}

void MoviePlayer::stopClock() {
    if (timer_) foundation::RunLoop::main().invalidate(timer_);
    timer_ = 0;
}

void MoviePlayer::tick() {
    if (state_ != PlaybackState::Playing || !decoder_) return;
    auto& loop = foundation::RunLoop::main();
    const double position = loop.now() - clockStart_;
    ui::ImagePtr latest;
    double latestPts = 0;
    std::vector<std::vector<std::int16_t>> sound;
    bool ended = false;
    {
        Decoder& d = *decoder_;
        std::unique_lock<std::mutex> lock(d.mutex);
        // On a manual clock time jumps; the decoder is given the real time
        // it needs to catch up, so every frame shows at its due time.
        if (loop.isManualClock())
            d.cv.wait_for(lock, std::chrono::duration<double>(kManualClockWait), [&] { return d.ready(position); });
        // Several frames may be due; the last one wins. With frames at 0.04, 0.08 and 0.12 and a
        // position of 0.10, the frame at 0.08 is shown, the one at 0.04 skipped and the one at
        // 0.12 kept.
        while (!d.frames.empty() && d.frames.front().pts <= position + kEpsilon) {
            latest = std::move(d.frames.front().image);
            latestPts = d.frames.front().pts;
            d.frames.pop_front();
        }
        // A chunk is due as a whole once its start is reached. soundQueued has to shrink with it,
        // or ahead() would hold the worker back.
        while (!d.chunks.empty() && d.chunks.front().pts <= position + kEpsilon) {
            d.soundQueued -= d.chunks.front().samples.size() / static_cast<double>(kSampleRate);
            sound.push_back(std::move(d.chunks.front().samples));
            d.chunks.pop_front();
        }
        // The end needs the file fully decoded, both queues empty and the last frame's time used
        // up.
        ended = d.eof && d.frames.empty() && d.chunks.empty() && position + kEpsilon >= d.endTime;
        d.cv.notify_all();
    }
    // The ring and the view are updated after the decoder's lock is released, so the worker is not
    // held up by them.
    if (sound_)
        for (const auto& s : sound) sound_->push(s);
    if (latest) {
        view_->setImage(latest);
        shownFrameTime_ = latestPts;
        ++framesShown_;
    }
    if (!ended) return;
    if (repeat_ == RepeatMode::One) {
        {
            std::lock_guard<std::mutex> lock(decoder_->mutex);
            decoder_->seek = true;
            decoder_->cv.notify_all();
        }
        // When repeating, the timer keeps running and the state stays Playing; no finish
        // notification is posted between rounds.
        clockStart_ = loop.now();
        return;
    }
    finish();
}

void MoviePlayer::finish() {
    stopClock();
    // The position is reset and the rewind requested before the notifications go out, so an
    // observer finds the player stopped at 0 and can start it again.
    position_ = 0;
    {
        std::lock_guard<std::mutex> lock(decoder_->mutex);
        decoder_->seek = true;
        decoder_->cv.notify_all();
    }
    if (sound_) sound_->queue->stop(false);
    setState(PlaybackState::Stopped);
    foundation::NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this,
                                                         nlohmann::json{{kFinishReasonKey, kFinishedPlaybackEnded}});
}

void MoviePlayer::failLater() {
    // Put off through performAfter with no delay, rather than posted inside the play() or
    // prepareToPlay() call that failed. The state change is posted even if the player was already
    // stopped.
    performAfter("failed", 0, [this] {
        setState(PlaybackState::Stopped);
        foundation::NotificationCenter::defaultCenter().post(
            kPlaybackDidFinishNotification, this, nlohmann::json{{kFinishReasonKey, kFinishedPlaybackError}});
    });
}

}  // namespace media
