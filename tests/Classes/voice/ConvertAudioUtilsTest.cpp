/*
 * Checks the conversions to 16-bit WAVE and to AAC in CAF by writing synthetic tones, converting
 * them and examining the results without the converter's help. writeWav lays the bytes down by
 * hand and writeM4a encodes through libav, both from the same tone function, so a test can
 * recompute an expected sample. decode counts the frames libav finds in a file, while
 * readWavHeader reads fixed offsets of the output; comparing the two shows whether a conversion
 * lost or added frames. Tests that capture the log must put the sink back before their local
 * string goes away.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "Classes/voice/ConvertAudioUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TemporaryFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// What a decoder makes of a file.
struct Decoded {
    std::string container;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int rate = 0;
    int channels = 0;
    // Samples per channel, as AVFrame counts them, so a stereo file does not count double.
    long frames = 0;
    double seconds() const { return rate ? static_cast<double>(frames) / rate : 0.0; }
};

// libav reports failure as a negative number. av_find_best_stream answers an index from 0 up on
// success, so its result can be checked here as well.
void ok(int status, const char* what) {
    if (status < 0) throw std::runtime_error(what);
}

Decoded decode(const fs::path& path) {
    Decoded d;
    AVFormatContext* fmt = nullptr;
    ok(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), "open");
    ok(avformat_find_stream_info(fmt, nullptr), "info");
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ok(stream, "stream");
    // The demuxer's name, not the file's extension, so it tells what the bytes really are.
    d.container = fmt->iformat->name;
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    ok(avcodec_open2(ctx, codec, nullptr), "decoder");
    d.codec = par->codec_id;
    d.rate = ctx->sample_rate;
    d.channels = ctx->ch_layout.nb_channels;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes frames until the decoder answers non-zero, which means either that it wants another
    // packet or that it has reached the end.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            d.frames += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        // Packets of other streams are released undecoded; the decoder was opened for this stream
        // alone.
        if (pkt->stream_index == stream) avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        drain();
    }
    // A null packet puts the decoder into draining, so the frames it still holds come out. Without
    // it the count could fall short.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return d;
}

// Depends only on its arguments, so any sample can be recomputed later. Channel 0 is 440 Hz and
// channel 1 is 550 Hz; the peak of 0.4 becomes about 13107 in 16 bits, far from clipping.
double tone(long i, int rate, int channel) { return 0.4 * std::sin(2 * M_PI * (440.0 + 110 * channel) * i / rate); }

// A 16-bit PCM WAVE file of a tone.
void writeWav(const fs::path& path, int rate, int channels, long frames) {
    std::string data;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            auto s = static_cast<int16_t>(std::lround(tone(i, rate, c) * 32767));
            data.append(reinterpret_cast<const char*>(&s), 2);
        }
    // Appends the low n bytes of v, least significant first: 44100 (0xAC44) in 4 bytes gives 44 AC
    // 00 00.
    auto le = [](std::string& out, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::string h = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and
    // 8 of the data chunk's head make 36, plus the samples.
    le(h, 36 + static_cast<uint32_t>(data.size()), 4);
    h += "WAVEfmt ";
    le(h, 16, 4);
    le(h, 1, 2);
    le(h, static_cast<uint32_t>(channels), 2);
    le(h, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    le(h, static_cast<uint32_t>(rate * 2 * channels), 4);
    le(h, static_cast<uint32_t>(2 * channels), 2);
    le(h, 16, 2);
    h += "data";
    le(h, static_cast<uint32_t>(data.size()), 4);
    zbtest::writeFile(path, h + data);
}

// An AAC file in an MPEG-4 container (.m4a) of a tone, made with libav.
void writeM4a(const fs::path& path, int rate, int channels, long frames) {
    AVFormatContext* out = nullptr;
    ok(avformat_alloc_output_context2(&out, nullptr, "ipod", path.c_str()), "muxer");
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->time_base = AVRational{1, rate};
    // The MPEG-4 container keeps the AAC configuration in its header, not in the packets. The flag
    // must be set before the encoder opens, and the parameters copied after, so that the
    // configuration reaches the stream.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok(avcodec_open2(enc, codec, nullptr), "encoder");
    AVStream* st = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    ok(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "avio");
    ok(avformat_write_header(out, nullptr), "header");
    AVPacket* pkt = av_packet_alloc();
    auto receive = [&] {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            // Writing the header may change the stream's time base, so each packet is converted
            // from the encoder's 1/rate units to whatever the muxer settled on.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = 0;
            av_interleaved_write_frame(out, pkt);
        }
    };
    // The encoder sets frame_size when it opens. With AAC's 1024, 22050 frames make 21 full blocks
    // and a last one of 546, and only the last may be short.
    for (long start = 0; start < frames; start += enc->frame_size) {
        AVFrame* f = av_frame_alloc();
        f->nb_samples = static_cast<int>(std::min<long>(enc->frame_size, frames - start));
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = rate;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        av_frame_get_buffer(f, 0);
        for (int c = 0; c < channels; ++c) {
            // The format is planar: each channel has its own run of floats, not interleaved ones.
            auto* samples = reinterpret_cast<float*>(f->data[c]);
            for (int i = 0; i < f->nb_samples; ++i) samples[i] = static_cast<float>(tone(start + i, rate, c));
        }
        // With a time base of 1/rate, a timestamp is simply the index of the block's first frame.
        f->pts = start;
        avcodec_send_frame(enc, f);
        av_frame_free(&f);
        receive();
    }
    // A null frame flushes the encoder; its delayed packets must be written before the trailer
    // closes the file.
    avcodec_send_frame(enc, nullptr);
    receive();
    // The trailer holds the index a reader needs, so it must be written while the output is still
    // open.
    av_write_trailer(out);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    // avformat_free_context does not close a file opened with avio_open, so that is done first.
    avio_closep(&out->pb);
    avformat_free_context(out);
}

// The 44-byte header fields of a plain PCM WAVE file.
struct WavHeader {
    int format, channels, rate, bits;
    uint32_t dataBytes;
};

WavHeader readWavHeader(const fs::path& path) {
    std::string b = zbtest::readFile(path);
    // compare answers non-zero on a mismatch. Wanting "data" at offset 36 allows just a 16-byte
    // format chunk with nothing between it and the samples; a file with an extra chunk there is
    // refused.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE") || b.compare(36, 4, "data"))
        throw std::runtime_error("not a plain WAVE file");
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        // Reads from the highest byte down, the reverse of le in writeWav. The unsigned cast keeps
        // bytes above 127 from extending their sign.
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    return {static_cast<int>(u(20, 2)), static_cast<int>(u(22, 2)), static_cast<int>(u(24, 4)),
            static_cast<int>(u(34, 2)), u(40, 4)};
}

using zbtest::namesIn;

class ConvertAudioUtilsTest : public testing::Test {
protected:
    zbtest::TempDir dir;
};

TEST_F(ConvertAudioUtilsTest, CompressedMonoSoundBecomesA16BitWaveOfTheSameDuration) {
    const fs::path in = dir.path() / "meow.m4a";
    const fs::path out = dir.path() / "meow.wav";
    writeM4a(in, 22050, 1, 22050);  // 1 s
    // AAC may add or trim frames, so the expected count comes from decoding the input, not from
    // the 22050 frames written.
    Decoded source = decode(in);

    ASSERT_TRUE(ConvertAudioUtils::ConvertToWAV(in, out).hasValue());

    WavHeader h = readWavHeader(out);
    EXPECT_EQ(h.format, 1);
    EXPECT_EQ(h.channels, 1);
    EXPECT_EQ(h.rate, 22050);
    EXPECT_EQ(h.bits, 16);
    // The size in the header must match the bytes really on disk after the 44-byte header.
    EXPECT_EQ(h.dataBytes, fs::file_size(out) - 44);
    EXPECT_EQ(static_cast<long>(h.dataBytes / 2), source.frames);
    EXPECT_NEAR(h.dataBytes / 2.0 / 22050, 1.0, 0.05);
    // Nothing but the input and the output may remain, so a leftover temporary fails here.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"meow.m4a", "meow.wav"}));
}

TEST_F(ConvertAudioUtilsTest, WaveOutputKeepsTheInputsRateAndChannels) {
    struct Case {
        const char* kind;
        int rate, channels;
    };
    const Case cases[] = {
        {"wav", 44100, 2}, {"wav", 48000, 1}, {"wav", 16000, 1}, {"wav", 8000, 2},
        {"m4a", 11025, 1}, {"m4a", 44100, 2}, {"m4a", 22050, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.rate << " Hz x" << c.channels);
        const fs::path in = dir.path() / (std::string("in.") + c.kind);
        const fs::path out = dir.path() / "out.wav";
        if (std::string(c.kind) == "wav")
            writeWav(in, c.rate, c.channels, c.rate / 2);  // 0.5 s
        else
            writeM4a(in, c.rate, c.channels, c.rate / 2);
        Decoded source = decode(in);
        // The cases share one output path, so each case after the first also replaces an earlier
        // result.
        ASSERT_TRUE(ConvertAudioUtils::ConvertToWAV(in, out).hasValue());
        WavHeader h = readWavHeader(out);
        EXPECT_EQ(h.format, 1);
        EXPECT_EQ(h.bits, 16);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.rate, c.rate);
        // Every decoded frame, neither resampled nor mixed.
        EXPECT_EQ(static_cast<long>(h.dataBytes / 2 / c.channels), source.frames);
        // The channels stay apart: the second channel's tone differs.
        if (c.channels == 2 && std::string(c.kind) == "wav") {
            std::string b = zbtest::readFile(out);
            // Byte 844 starts the left sample of that frame and byte 846 the right one.
            const size_t frame = 44 + 4 * 200;  // frame 200, 4 bytes a frame
            auto sample = [&](size_t at) {
                return static_cast<int16_t>(static_cast<unsigned char>(b[at]) |
                                            (static_cast<unsigned char>(b[at + 1]) << 8));
            };
            // Exact equality holds because 16-bit PCM goes in and comes out; the lossy m4a cases
            // are left out.
            EXPECT_EQ(sample(frame), static_cast<int16_t>(std::lround(tone(200, c.rate, 0) * 32767)));
            EXPECT_EQ(sample(frame + 2), static_cast<int16_t>(std::lround(tone(200, c.rate, 1) * 32767)));
        }
    }
}

TEST_F(ConvertAudioUtilsTest, ConvertingOntoAnExistingOutputReplacesIt) {
    const fs::path in = dir.path() / "in.wav";
    const fs::path out = dir.path() / "out.wav";
    writeWav(in, 22050, 1, 2205);
    // The old file is far longer than the 4454 bytes expected, so writing over it without cutting
    // the rest off would show in the size.
    zbtest::writeFile(out, std::string(500000, 'z'));
    ASSERT_TRUE(ConvertAudioUtils::ConvertToWAV(in, out).hasValue());
    EXPECT_EQ(fs::file_size(out), 44u + 2205u * 2u);
}

TEST_F(ConvertAudioUtilsTest, FailuresAnswerNoAndLeaveNoPartialOutput) {
    const fs::path out = dir.path() / "out.wav";
    const fs::path aac = dir.path() / "out.caf";
    zbtest::writeFile(dir.path() / "garbage.m4a", "this is not a sound file at all");
    zbtest::writeFile(dir.path() / "short.wav", "RIFF\x10\0\0\0WAVEfmt ");
    std::string m4a = [&] {
        writeM4a(dir.path() / "whole.m4a", 22050, 1, 22050);
        return zbtest::readFile(dir.path() / "whole.m4a");
    }();
    // Keeps the first third of a valid file, so it begins like a real m4a but breaks off.
    zbtest::writeFile(dir.path() / "truncated.m4a", m4a.substr(0, m4a.size() / 3));
    fs::remove(dir.path() / "whole.m4a");

    for (const char* input : {"missing.wav", "garbage.m4a", "short.wav", "truncated.m4a"}) {
        SCOPED_TRACE(input);
        // Written anew for each input, so a later check does not depend on what an earlier
        // conversion left here.
        zbtest::writeFile(out, "older output");
        std::string printed;
        foundation::Log::setSink([&printed](const std::string& line) { printed += line + "\n"; });
        bool wav = ConvertAudioUtils::ConvertToWAV(dir.path() / input, out).hasValue();
        bool caf = ConvertAudioUtils::ConvertToAAC(dir.path() / input, aac).hasValue();
        // The sink holds a reference to printed, so it must be removed before this round's string
        // is destroyed.
        foundation::Log::setSink(nullptr);
        if (std::string(input) == "truncated.m4a") {
            // A cut MPEG-4 file may lose its index (failure) or its tail (a shorter sound).
            if (!wav) {
                EXPECT_EQ(zbtest::readFile(out), "older output");
            }
        } else {
            EXPECT_FALSE(wav);
            EXPECT_FALSE(caf);
            EXPECT_NE(printed.find("Error in: "), std::string::npos);
            EXPECT_EQ(zbtest::readFile(out), "older output");
            EXPECT_FALSE(fs::exists(aac));
        }
        // No temporary of the output's is left.
        const std::string temporary = std::string(".") + foundation::kTemporaryTag + "-";
        for (const auto& name : namesIn(dir.path())) EXPECT_EQ(name.find(temporary), std::string::npos) << name;
        // The next input must start without an AAC output, or the check that none exists would see
        // this round's.
        fs::remove(aac);
    }
}

TEST_F(ConvertAudioUtilsTest, WaveToAacInCafDecodesBack) {
    struct Case {
        int rate, channels;
    };
    for (const Case c : {Case{44100, 1}, Case{22050, 2}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels);
        const fs::path in = dir.path() / "AR_Audio.wav";
        const fs::path out = dir.path() / "AR_Audio.caf";
        writeWav(in, c.rate, c.channels, c.rate);  // 1 s
        ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(in, out).hasValue());

        // Every CAF file opens with these four bytes.
        EXPECT_EQ(zbtest::readFile(out).substr(0, 4), "caff");
        Decoded d = decode(out);
        EXPECT_EQ(d.container, "caf");
        EXPECT_EQ(d.codec, AV_CODEC_ID_AAC);
        EXPECT_EQ(d.rate, c.rate);
        EXPECT_EQ(d.channels, c.channels);
        // The encoder's priming frames (1024) and the last packet's padding come on top.
        EXPECT_GE(d.frames, c.rate);
        // For 44100 frames, 1024 of priming make 45124, which fills 45 packets of 1024, or 46080
        // frames; the limit is 46148.
        EXPECT_LE(d.frames, c.rate + 2048);

        // And back to a playable WAVE file.
        const fs::path back = dir.path() / "back.wav";
        ASSERT_TRUE(ConvertAudioUtils::ConvertToWAV(out, back).hasValue());
        WavHeader h = readWavHeader(back);
        EXPECT_EQ(h.rate, c.rate);
        EXPECT_EQ(h.channels, c.channels);
        // Compared with the frames decoded from the CAF, not with the original second, because
        // priming and padding may be among them.
        EXPECT_EQ(static_cast<long>(h.dataBytes / 2 / c.channels), d.frames);
    }
}

TEST_F(ConvertAudioUtilsTest, EncoderProbe) {
    EXPECT_TRUE(ConvertAudioUtils::IsAACAudioEncoderAvailable());
    EXPECT_TRUE(ConvertAudioUtils::IsAudioEncoderAvailable(ConvertAudioUtils::kAudioFormatLinearPCM));
    std::string printed;
    foundation::Log::setSink([&printed](const std::string& line) { printed += line + "\n"; });
    // A made-up format code has no encoder: the answer must be no, with the failed query logged.
    EXPECT_FALSE(ConvertAudioUtils::IsAudioEncoderAvailable(static_cast<uint32_t>(audio::fourCC("zzzz"))));
    foundation::Log::setSink(nullptr);
    EXPECT_NE(printed.find("kAudioFormatProperty_Encoders error"), std::string::npos);
}

}  // namespace
