/*
 * Converts an audio file to 16-bit WAVE or to AAC in a CAF file, using the libav libraries. A
 * Decoder hands its frames to a Converter, whose samples go straight to the file for WAVE, or
 * through a FIFO and an encoder into memory for AAC, where the file is written at the end. Each
 * stage holds samples back, so after the last input the stages must be flushed in the order of the
 * flow. Failures travel as CAXException up to runConversion, which turns them into an error
 * result, while the destructors free the libav objects and remove the unfinished output.
 */
#include "Classes/voice/ConvertAudioUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "Classes/voice/CAXException.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TemporaryFile.h"

namespace fs = std::filesystem;

namespace {

// Only negative values are failures; libav calls also return counts, so a positive result must
// pass.
void check(int status, const char* operation) {
    if (status < 0) throw CAXException(operation, status);
}

// --- owners of libav objects ---

struct FormatInput {
    // Stays null until avformat_open_input fills it; that call frees the context itself and resets
    // the pointer when it fails.
    AVFormatContext* ctx = nullptr;
    ~FormatInput() {
        if (ctx) avformat_close_input(&ctx);
    }
};
struct CodecContext {
    AVCodecContext* ctx = nullptr;
    ~CodecContext() {
        if (ctx) avcodec_free_context(&ctx);
    }
};
struct Packet {
    // The allocation may give null, which the users of Packet and Frame test before the first
    // call.
    AVPacket* pkt = av_packet_alloc();
    ~Packet() { av_packet_free(&pkt); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};
struct Resampler {
    SwrContext* swr = nullptr;
    ~Resampler() {
        if (swr) swr_free(&swr);
    }
};
struct Fifo {
    AVAudioFifo* fifo = nullptr;
    ~Fifo() {
        if (fifo) av_audio_fifo_free(fifo);
    }
};

// The output written as one of the files module's temporaries beside the
// final name and renamed over it on commit; removed when not committed.
class PendingFile {
public:
    explicit PendingFile(const std::string& finalPath) : final_(finalPath) {}
    ~PendingFile() {
        // Closes the stream before the file is removed; after a commit file_ is already null and
        // this does nothing.
        close();
        if (temporary_ && !committed_) {
            std::error_code ec;
            fs::remove(temporary_->path(), ec);
        }
    }
    void open() {
        auto made = foundation::TemporaryFile::create(final_, 0666);
        if (made.isError()) throw CAXException("create output file", AVERROR(static_cast<int>(made.error().code)));
        temporary_.emplace(made.releaseValue());
        // From here the descriptor belongs to this class: fdopen hands it to the stream, and if
        // that fails it must be closed here.
        const int fd = temporary_->releaseWriteDescriptor();
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            // Saved before the close, which may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw CAXException("create output file", AVERROR(err));
        }
    }
    void write(const void* data, std::size_t size) {
        errno = 0;
        // A size of zero skips the call, so an empty vector with a null data pointer can be
        // passed.
        if (size && std::fwrite(data, 1, size, file_) != size) throw CAXException("write output file", systemError());
    }
    void seek(long offset) {
        errno = 0;
        if (std::fseek(file_, offset, SEEK_SET) != 0) throw CAXException("write output file", systemError());
    }
    void commit() {
        std::FILE* f = file_;
        // Cleared first, so that the destructor cannot close the same stream again when one of the
        // steps below throws.
        file_ = nullptr;
        errno = 0;
        // The bytes are flushed and synced before the rename, so the final name does not come to
        // point at data still waiting in a buffer.
        if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) {
            // Taken before fclose, which may change errno.
            const int status = systemError();
            std::fclose(f);
            throw CAXException("close output file", status);
        }
        if (std::fclose(f) != 0) throw CAXException("close output file", systemError());
        if (auto moved = foundation::moveItem(temporary_->path(), final_); moved.isError())
            throw CAXException("replace output file", AVERROR(static_cast<int>(moved.error().code)));
        // Set last: if the rename fails, the destructor still removes the temporary.
        committed_ = true;
    }

private:
    // The C library's reason for the call that just failed (errno cleared
    // before it), as a status.
    static int systemError() { return AVERROR(errno ? errno : EIO); }

    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    fs::path final_;
    // Empty until open() succeeds, so an object that was never opened removes nothing.
    std::optional<foundation::TemporaryFile> temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// --- big-endian and little-endian writers ---

void putBE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    // Highest byte first: the value 300 in 4 bytes gives 00 00 01 2C.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    // Lowest byte first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters, so the tag must have at least four; "aac " carries its space for
// this reason.
void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// --- the input ---

// Opens the input and its decoder: the first audio stream whose format can
// be decoded.
class Decoder {
public:
    // May throw at each step; the members already built then free what was opened, though the
    // destructor of Decoder itself does not run.
    explicit Decoder(const std::string& path) {
        check(avformat_open_input(&input_.ctx, path.c_str(), nullptr, nullptr), "open input file");
        check(avformat_find_stream_info(input_.ctx, nullptr), "read input format");
        std::vector<unsigned> audioStreams;
        for (unsigned i = 0; i < input_.ctx->nb_streams; ++i)
            if (input_.ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audioStreams.push_back(i);
        // Several audio streams are only logged; the choice is made below.
        if (audioStreams.size() > 1) {
            std::string formats = "File has a " + std::to_string(audioStreams.size()) + " layered data format:";
            for (unsigned i : audioStreams) {
                const AVCodecParameters* par = input_.ctx->streams[i]->codecpar;
                formats += "\n    " + std::string(avcodec_get_name(par->codec_id)) + ", " +
                           std::to_string(par->sample_rate) + " Hz, " + std::to_string(par->ch_layout.nb_channels) +
                           " channels";
            }
            foundation::Log::write(formats);
        }
        const AVCodec* codec = nullptr;
        for (unsigned i : audioStreams) {
            // Goes through the streams in file order and stops at the first with a decoder, so a
            // later stream is used only when the earlier ones cannot be decoded.
            codec = avcodec_find_decoder(input_.ctx->streams[i]->codecpar->codec_id);
            if (codec) {
                stream_ = static_cast<int>(i);
                break;
            }
        }
        // Also reached when the file has no audio stream, since the loop then never sets codec.
        if (!codec) {
            foundation::Log::write("Cannot play any of the formats in this file");
            throw CAXException("find a decodable format", AVERROR_DECODER_NOT_FOUND);
        }
        decoder_.ctx = avcodec_alloc_context3(codec);
        if (!decoder_.ctx) throw CAXException("open decoder", AVERROR(ENOMEM));
        // The stream's parameters must be in the context before it is opened, as many decoders
        // need their rate, channels and extra data then.
        check(avcodec_parameters_to_context(decoder_.ctx, input_.ctx->streams[stream_]->codecpar), "open decoder");
        check(avcodec_open2(decoder_.ctx, codec, nullptr), "open decoder");
    }

    int sampleRate() const { return decoder_.ctx->sample_rate; }
    int channels() const { return decoder_.ctx->ch_layout.nb_channels; }

    // Decodes the whole stream, handing every frame to `sink`.
    void run(const std::function<void(const AVFrame*)>& sink) {
        Packet packet;
        Frame frame;
        if (!packet.pkt || !frame.frame) throw CAXException("read input", AVERROR(ENOMEM));
        // Takes out all frames the decoder has ready. One packet may give none, one or several;
        // EAGAIN means it wants more input, EOF that it is finished.
        auto drain = [&] {
            for (;;) {
                int r = avcodec_receive_frame(decoder_.ctx, frame.frame);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
                check(r, "decode input");
                sink(frame.frame);
                // The frame is reused, so a sink must copy or consume the samples before it
                // returns.
                av_frame_unref(frame.frame);
            }
        };
        for (;;) {
            int r = av_read_frame(input_.ctx, packet.pkt);
            if (r == AVERROR_EOF) break;
            check(r, "read input");
            // Packets of other streams, such as cover pictures, are dropped, but must still be
            // released before the next read.
            if (packet.pkt->stream_index == stream_) {
                r = avcodec_send_packet(decoder_.ctx, packet.pkt);
                av_packet_unref(packet.pkt);
                check(r, "decode input");
                // Draining after each packet leaves the decoder able to accept the next one, so
                // EAGAIN from the send needs no handling.
                drain();
            } else {
                av_packet_unref(packet.pkt);
            }
        }
        // A null packet marks the end of input; the decoder then gives out the frames it was still
        // holding.
        check(avcodec_send_packet(decoder_.ctx, nullptr), "decode input");
        drain();
    }

private:
    // Declared before decoder_, so the codec context is freed first and the input closed last.
    FormatInput input_;
    CodecContext decoder_;
    int stream_ = -1;
};

// Converts decoded frames to one sample format, layout and rate.
class Converter {
public:
    Converter(AVSampleFormat format, int channels, int rate) : format_(format), rate_(rate) {
        av_channel_layout_default(&layout_, channels);
    }
    ~Converter() { av_channel_layout_uninit(&layout_); }

    // Converts one frame (null: flush what the resampler holds); answers the
    // converted samples through `sink` (planes, frame count).
    void convert(const AVFrame* in, const std::function<void(std::uint8_t**, int)>& sink) {
        // Built from the first frame, not from the stream header, because the decoded frame states
        // its real sample format, layout and rate. The same resampler then serves the later frames
        // and the flush.
        if (in && !resampler_.swr) {
            AVChannelLayout inLayout;
            // A layout without an order is replaced by the default one for its channel count, and
            // by mono when there is no count.
            if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in->ch_layout.nb_channels <= 0)
                av_channel_layout_default(&inLayout, in->ch_layout.nb_channels > 0 ? in->ch_layout.nb_channels : 1);
            else
                check(av_channel_layout_copy(&inLayout, &in->ch_layout), "convert samples");
            int r = swr_alloc_set_opts2(&resampler_.swr, &layout_, format_, rate_, &inLayout,
                                        static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            check(r, "convert samples");
            check(swr_init(resampler_.swr), "convert samples");
        }
        // A flush before any frame came has nothing to give: the input held no audio.
        if (!resampler_.swr) return;
        int inCount = in ? in->nb_samples : 0;
        // Upper bound of the output for this input plus what the resampler holds from before, with
        // 32 frames to spare.
        int capacity = static_cast<int>(swr_get_out_samples(resampler_.swr, inCount)) + 32;
        if (capacity <= 0) return;
        std::uint8_t** planes = nullptr;
        check(av_samples_alloc_array_and_samples(&planes, nullptr, layout_.nb_channels, capacity, format_, 0),
              "convert samples");
        // Frees the buffers on each way out, including a throw from the sink. The samples are one
        // block that starts at planes[0], so that is freed before the array of pointers.
        struct Free {
            std::uint8_t**& p;
            ~Free() {
                if (p) av_freep(&p[0]);
                av_freep(&p);
            }
        } free{planes};
        // Null input with a count of zero makes swr_convert give out its held samples.
        int got = swr_convert(resampler_.swr, planes, capacity,
                              in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr, inCount);
        check(got, "convert samples");
        // A count of zero is normal while the resampler fills up, and the sink is not called for
        // it.
        if (got > 0) sink(planes, got);
    }

    int channels() const { return layout_.nb_channels; }
    const AVChannelLayout& layout() const { return layout_; }

private:
    AVSampleFormat format_;
    int rate_;
    AVChannelLayout layout_{};
    Resampler resampler_;
};

// --- WAVE output ---

std::vector<std::uint8_t> wavHeader(int rate, int channels, std::uint32_t dataBytes) {
    // Gives exactly 44 bytes, whatever the values; convertToWav relies on this to overwrite the
    // header in place.
    std::vector<std::uint8_t> h;
    h.reserve(44);
    putTag(h, "RIFF");
    // The size of all that follows this field: 44 bytes of header less the first 8, plus the data.
    // 1000 data bytes give 1036.
    putLE(h, 36 + static_cast<std::uint64_t>(dataBytes), 4);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putLE(h, 16, 4);
    putLE(h, 1, 2);  // integer PCM
    putLE(h, static_cast<std::uint64_t>(channels), 2);
    putLE(h, static_cast<std::uint64_t>(rate), 4);
    // Bytes per second, with 2 bytes per sample: 44100 Hz stereo gives 176400.
    putLE(h, static_cast<std::uint64_t>(rate) * 2 * channels, 4);
    // Bytes per frame over all channels: 4 for stereo.
    putLE(h, static_cast<std::uint64_t>(2 * channels), 2);
    putLE(h, 16, 2);
    putTag(h, "data");
    putLE(h, dataBytes, 4);
    return h;
}

void convertToWav(const std::string& inputPath, const std::string& outputPath) {
    // The input is opened and checked before any output is made, so an unreadable file leaves no
    // trace beside the target.
    Decoder decoder(inputPath);
    const int rate = decoder.sampleRate();
    const int channels = decoder.channels() > 0 ? decoder.channels() : 1;
    if (rate <= 0) throw CAXException("read input format", AVERROR_INVALIDDATA);
    Converter converter(AV_SAMPLE_FMT_S16, channels, rate);
    PendingFile out(outputPath);
    out.open();
    // Holds the place of the header with a data size of 0, as the length is not known until the
    // whole input is decoded.
    out.write(wavHeader(rate, channels, 0).data(), 44);
    std::uint64_t dataBytes = 0;
    auto write = [&](std::uint8_t** planes, int frames) {
        std::size_t bytes = static_cast<std::size_t>(frames) * 2 * static_cast<std::size_t>(channels);
        // Keeps the data size plus 36 within the header's 32-bit fields; a longer result ends the
        // conversion with EFBIG instead of wrapping round.
        if (dataBytes + bytes > 0xFFFFFFFFull - 36) throw CAXException("write output file", AVERROR(EFBIG));
        // S16 is interleaved, so the first plane holds all channels: 1024 stereo frames are 4096
        // bytes.
        out.write(planes[0], bytes);
        dataBytes += bytes;
    };
    decoder.run([&](const AVFrame* frame) { converter.convert(frame, write); });
    // Must come before the header is rewritten, since the flushed samples count towards dataBytes.
    converter.convert(nullptr, write);
    out.seek(0);
    out.write(wavHeader(rate, channels, static_cast<std::uint32_t>(dataBytes)).data(), 44);
    out.commit();
}

// --- AAC in CAF output ---

// An MPEG-4 descriptor: tag, length in the four-byte form, body.
void putDescriptor(std::vector<std::uint8_t>& out, int tag, const std::vector<std::uint8_t>& body) {
    out.push_back(static_cast<std::uint8_t>(tag));
    // The length is split into four groups of 7 bits, with the top bit set on all but the last:
    // 300 gives 80 80 82 2C. Lengths must stay below 2 to the power of 28.
    std::size_t len = body.size();
    out.push_back(static_cast<std::uint8_t>(0x80 | ((len >> 21) & 0x7f)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((len >> 14) & 0x7f)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((len >> 7) & 0x7f)));
    out.push_back(static_cast<std::uint8_t>(len & 0x7f));
    out.insert(out.end(), body.begin(), body.end());
}

// The AAC magic cookie: the body of an "esds" box (version and flags, then
// the elementary stream descriptor with the decoder configuration).
std::vector<std::uint8_t> aacCookie(const AVCodecContext* enc, std::uint32_t maxPacket, std::uint64_t avgBitrate) {
    // The encoder has filled extradata with the decoder configuration when it was opened, because
    // openAacEncoder asks for a global header.
    std::vector<std::uint8_t> specific(enc->extradata, enc->extradata + enc->extradata_size);
    std::vector<std::uint8_t> config;
    config.push_back(0x40);  // MPEG-4 audio
    config.push_back(0x15);  // audio stream
    putBE(config, maxPacket, 3);
    // The encoder's own bit rate stands as the maximum; without one the measured average is used
    // for both fields.
    putBE(config, enc->bit_rate > 0 ? static_cast<std::uint64_t>(enc->bit_rate) : avgBitrate, 4);
    putBE(config, avgBitrate, 4);
    putDescriptor(config, 0x05, specific);
    std::vector<std::uint8_t> es;
    putBE(es, 0, 2);  // ES id
    es.push_back(0);  // flags
    // Descriptors carry their length in front, so they are built from the inside out:
    // configuration, then stream, then the cookie.
    putDescriptor(es, 0x04, config);
    putDescriptor(es, 0x06, {0x02});
    std::vector<std::uint8_t> cookie;
    putBE(cookie, 0, 4);  // version and flags
    putDescriptor(cookie, 0x03, es);
    return cookie;
}

void putVarInt(std::vector<std::uint8_t>& out, std::uint64_t v) {
    // Ten groups of 7 bits are enough for any 64-bit value.
    std::uint8_t bytes[10];
    int n = 0;
    // Runs at least once, so that zero still gives one byte.
    do {
        bytes[n++] = static_cast<std::uint8_t>(v & 0x7f);
        v >>= 7;
    } while (v);
    // The groups were collected lowest first and are written in reverse, with the top bit set on
    // all but the last: 300 is split into 2C and 02 and written as 82 2C.
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bytes[i] | (i ? 0x80 : 0)));
}

void putChunk(PendingFile& out, const char* type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> head;
    putTag(head, type);
    // The size counts the body alone, not the 12 bytes of type and size.
    putBE(head, body.size(), 8);
    out.write(head.data(), head.size());
    out.write(body.data(), body.size());
}

// An AAC encoder of `channels` at `rate`, opened; answers its frame size.
int openAacEncoder(CodecContext& encoder, int rate, int channels) {
    // libavcodec's own encoder is preferred by name; another AAC encoder is taken only if that one
    // is absent.
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw CAXException("find AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    encoder.ctx = avcodec_alloc_context3(codec);
    if (!encoder.ctx) throw CAXException("open encoder", AVERROR(ENOMEM));
    AVCodecContext* enc = encoder.ctx;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, channels);
    // Timestamps count sample frames, which is why encodeAac can advance pts by the number of
    // frames sent.
    enc->time_base = AVRational{1, rate};
    // Puts the decoder configuration in extradata, where aacCookie reads it.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc, codec, nullptr), "open encoder");
    // A frame size of 0 means the encoder sets no fixed size; 1024 is used then.
    return enc->frame_size > 0 ? enc->frame_size : 1024;
}

// The encoded stream: the packets back to back, each one's size, and the
// input frames they hold.
struct AacStream {
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> packetSizes;
    // Counted after resampling and before encoding, so it excludes the encoder's padding.
    std::uint64_t inputFrames = 0;
};

// Decodes the whole input and encodes it with `enc`, in frames of `frameSize`.
AacStream encodeAac(Decoder& decoder, AVCodecContext* enc, int rate, int channels, int frameSize) {
    Converter converter(AV_SAMPLE_FMT_FLTP, channels, rate);
    Fifo fifo;
    // Decoded frames and encoder frames differ in size, so the FIFO regroups them. The size is
    // only a start, as writing enlarges it when needed.
    fifo.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, frameSize * 2);
    if (!fifo.fifo) throw CAXException("convert samples", AVERROR(ENOMEM));

    AacStream stream;
    std::int64_t pts = 0;
    Packet packet;
    Frame frame;
    if (!packet.pkt || !frame.frame) throw CAXException("encode", AVERROR(ENOMEM));

    auto receive = [&] {
        for (;;) {
            int r = avcodec_receive_packet(enc, packet.pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "encode");
            // Copies the bytes, since the packet is released right after.
            stream.data.insert(stream.data.end(), packet.pkt->data, packet.pkt->data + packet.pkt->size);
            stream.packetSizes.push_back(static_cast<std::uint32_t>(packet.pkt->size));
            av_packet_unref(packet.pkt);
        }
    };
    auto encodeFrames = [&](bool final) {
        // Before the end, less than a full frame waits for the next push; at the end the rest is
        // sent as one short frame. With 2500 frames held and a frame size of 1024, two full frames
        // go out and 452 stay until the final call.
        while (av_audio_fifo_size(fifo.fifo) >= frameSize || (final && av_audio_fifo_size(fifo.fifo) > 0)) {
            int n = std::min(frameSize, av_audio_fifo_size(fifo.fifo));
            // Each round gets a new buffer, because the encoder may still hold a reference to the
            // previous one.
            av_frame_unref(frame.frame);
            frame.frame->nb_samples = n;
            frame.frame->format = AV_SAMPLE_FMT_FLTP;
            frame.frame->sample_rate = rate;
            check(av_channel_layout_copy(&frame.frame->ch_layout, &enc->ch_layout), "encode");
            check(av_frame_get_buffer(frame.frame, 0), "encode");
            if (av_audio_fifo_read(fifo.fifo, reinterpret_cast<void**>(frame.frame->data), n) != n)
                throw CAXException("encode", AVERROR_BUG);
            frame.frame->pts = pts;
            pts += n;
            check(avcodec_send_frame(enc, frame.frame), "encode");
            receive();
        }
    };
    auto push = [&](std::uint8_t** planes, int frames) {
        if (av_audio_fifo_write(fifo.fifo, reinterpret_cast<void**>(planes), frames) != frames)
            throw CAXException("convert samples", AVERROR(ENOMEM));
        stream.inputFrames += static_cast<std::uint64_t>(frames);
        encodeFrames(false);
    };
    decoder.run([&](const AVFrame* in) { converter.convert(in, push); });
    // The order of the endings matters: the resampler's rest goes into the FIFO, the FIFO's rest
    // into the encoder, and the null frame then makes the encoder release its last packets. Any
    // other order would lose the end of the sound.
    converter.convert(nullptr, push);
    encodeFrames(true);
    check(avcodec_send_frame(enc, nullptr), "encode");
    receive();
    return stream;
}

// The CAF file: header, description, cookie, packet table, data.
void writeAacCaf(const std::string& outputPath, const AVCodecContext* enc, int rate, int channels, int frameSize,
                 const AacStream& stream) {
    const std::uint64_t packets = stream.packetSizes.size();
    const std::uint64_t inputFrames = stream.inputFrames;
    const std::int64_t priming = enc->initial_padding;
    // Padding frames in the last packets. For 44100 input frames, 45 packets of 1024 and a priming
    // of 1024 this is 46080 - 1024 - 44100 = 956.
    std::int64_t remainder = static_cast<std::int64_t>(packets) * frameSize - priming -
                             static_cast<std::int64_t>(inputFrames);
    // The field holds no negative count, so a shortfall is written as 0.
    if (remainder < 0) remainder = 0;
    std::uint32_t maxPacket = 0;
    for (auto s : stream.packetSizes) maxPacket = std::max(maxPacket, s);
    const double seconds = inputFrames ? static_cast<double>(inputFrames) / rate : 0.0;
    // Bits over seconds: 16000 bytes for 88200 frames at 44100 Hz last 2 seconds and give 64000.
    // With no input the rate is 0, which avoids a division by zero.
    const std::uint64_t avgBitrate = seconds > 0 ? static_cast<std::uint64_t>(stream.data.size() * 8 / seconds) : 0;

    PendingFile out(outputPath);
    out.open();
    std::vector<std::uint8_t> head;
    putTag(head, "caff");
    putBE(head, 1, 2);
    putBE(head, 0, 2);
    out.write(head.data(), head.size());

    std::vector<std::uint8_t> desc;
    double rateValue = rate;
    std::uint64_t rateBits;
    // The rate is stored as the bit pattern of a double, so the bits are copied, not converted,
    // and putBE then sets the byte order.
    std::memcpy(&rateBits, &rateValue, 8);
    putBE(desc, rateBits, 8);
    putTag(desc, "aac ");
    putBE(desc, 2, 4);  // flags: the MPEG-4 object type, AAC LC
    // Zero here makes the packet table necessary: a reader can find the packet borders only
    // through the sizes written below.
    putBE(desc, 0, 4);  // bytes per packet: variable
    putBE(desc, static_cast<std::uint64_t>(frameSize), 4);
    putBE(desc, static_cast<std::uint64_t>(channels), 4);
    putBE(desc, 0, 4);  // bits per channel
    putChunk(out, "desc", desc);

    putChunk(out, "kuki", aacCookie(enc, maxPacket, avgBitrate));

    std::vector<std::uint8_t> pakt;
    putBE(pakt, packets, 8);
    putBE(pakt, inputFrames, 8);
    putBE(pakt, static_cast<std::uint64_t>(priming), 4);
    putBE(pakt, static_cast<std::uint64_t>(remainder), 4);
    // The sizes must keep the order of the packets in the data chunk, where nothing separates
    // them.
    for (auto s : stream.packetSizes) putVarInt(pakt, s);
    putChunk(out, "pakt", pakt);

    std::vector<std::uint8_t> dataHead;
    putTag(dataHead, "data");
    // The 4 bytes of the edit count belong to the chunk's size. This chunk is written by hand and
    // not by putChunk, which saves a second copy of the encoded sound.
    putBE(dataHead, 4 + stream.data.size(), 8);
    putBE(dataHead, 0, 4);  // edit count
    out.write(dataHead.data(), dataHead.size());
    out.write(stream.data.data(), stream.data.size());
    out.commit();
}

void convertToAac(const std::string& inputPath, const std::string& outputPath) {
    Decoder decoder(inputPath);
    const int rate = decoder.sampleRate();
    const int channels = decoder.channels() > 0 ? decoder.channels() : 1;
    // Outlives the encoding, because writeAacCaf still reads its padding, bit rate and extradata.
    CodecContext encoder;
    const int frameSize = openAacEncoder(encoder, rate, channels);
    // The whole encoded sound stays in memory until the file is written, since the packet table
    // comes before the data and needs all sizes. An encoding failure therefore happens before any
    // output file is made.
    const AacStream stream = encodeAac(decoder, encoder.ctx, rate, channels, frameSize);
    writeAacCaf(outputPath, encoder.ctx, rate, channels, frameSize, stream);
}

template <typename Fn>
foundation::ErrorOr<void> runConversion(Fn&& fn) {
    // No exception leaves this function: both public conversions report through the result only.
    try {
        fn();
        return {};
    } catch (const CAXException& e) {
        foundation::Log::write(std::string("Error in: ") + e.operation() +
                               "\nException thrown: " + formatAudioError(e.status()));
        // A negative status is the decoder's or the system's, which has words of its own.
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        // av_strerror answers 0 only when it knows the code. For a missing input this gives "open
        // input file: No such file or directory"; otherwise the operation stands alone.
        const bool told = e.status() < 0 && av_strerror(e.status(), reason, sizeof reason) == 0;
        return foundation::Error{ConvertAudioUtils::kErrorDomain, static_cast<long>(e.status()),
                                 told ? std::string(e.operation()) + ": " + reason : std::string(e.operation())};
    } catch (...) {
        // Catches what is not a CAXException, such as a failed memory allocation in a vector.
        foundation::Log::write("Unspecified exception");
        return foundation::Error{ConvertAudioUtils::kErrorDomain, ConvertAudioUtils::kErrorUnknown,
                                 "Unspecified exception"};
    }
}

// The codec of a format id; AV_CODEC_ID_NONE for one this system does not know.
AVCodecID codecForFormat(std::uint32_t formatID) {
    struct Entry {
        std::uint32_t format;
        AVCodecID codec;
    };
    static const Entry table[] = {
        {ConvertAudioUtils::kAudioFormatLinearPCM, AV_CODEC_ID_PCM_S16LE},
        {ConvertAudioUtils::kAudioFormatMPEG4AAC, AV_CODEC_ID_AAC},
        {ConvertAudioUtils::kAudioFormatAppleLossless, AV_CODEC_ID_ALAC},
        {ConvertAudioUtils::kAudioFormatAppleIMA4, AV_CODEC_ID_ADPCM_IMA_QT},
        {ConvertAudioUtils::kAudioFormatULaw, AV_CODEC_ID_PCM_MULAW},
        {ConvertAudioUtils::kAudioFormatALaw, AV_CODEC_ID_PCM_ALAW},
        {ConvertAudioUtils::kAudioFormatMPEGLayer3, AV_CODEC_ID_MP3},
        {ConvertAudioUtils::kAudioFormatFLAC, AV_CODEC_ID_FLAC},
        {ConvertAudioUtils::kAudioFormatOpus, AV_CODEC_ID_OPUS},
    };
    for (const auto& e : table)
        if (e.format == formatID) return e.codec;
    return AV_CODEC_ID_NONE;
}

}  // namespace

foundation::ErrorOr<void> ConvertAudioUtils::ConvertToWAV(const std::string& inputPath,
                                                          const std::string& outputPath) {
    // Capturing by reference is sound because runConversion calls the function before it returns.
    return runConversion([&] { convertToWav(inputPath, outputPath); });
}

foundation::ErrorOr<void> ConvertAudioUtils::ConvertToAAC(const std::string& inputPath,
                                                          const std::string& outputPath) {
    return runConversion([&] { convertToAac(inputPath, outputPath); });
}

bool ConvertAudioUtils::IsAudioEncoderAvailable(std::uint32_t formatID) {
    AVCodecID codec = codecForFormat(formatID);
    // An id outside the table is logged with its status both as a number and as four characters,
    // then answered as not available.
    if (codec == AV_CODEC_ID_NONE) {
        const audio::Status status = audio::fourCC("fmt?");
        const auto u = static_cast<std::uint32_t>(status);
        // The fifth byte is the zero that ends the text.
        const char text[5] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                              static_cast<char>(u), 0};
        foundation::Log::write("AudioFormatGetPropertyInfo kAudioFormatProperty_Encoders error " +
                               std::to_string(static_cast<int>(status)) + " " + text);
        return false;
    }
    // Tells only that this libavcodec has such an encoder; it is not opened, so a given rate or
    // channel count may still be refused.
    return avcodec_find_encoder(codec) != nullptr;
}

bool ConvertAudioUtils::IsAACAudioEncoderAvailable() { return IsAudioEncoderAvailable(kAudioFormatMPEG4AAC); }
