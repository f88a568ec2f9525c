#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace audio {

namespace {

constexpr std::uint16_t kTagPCM = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// A RIFF size field cannot describe more than this.
constexpr std::uint64_t kMaxRiffBytes = 0xFFFFFFFFull;

foundation::Error wavError(long code, const std::string& message) {
    return foundation::Error{kWavErrorDomain, code, message};
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct Header {
    WavFormat format;
    std::size_t dataOffset = 0;
    std::uint64_t frames = 0;
};

// Walks the chunks; finds "fmt " and "data". `size` may be only a prefix of
// the file when `fileSize` says how long the whole file is.
foundation::ErrorOr<Header> parseHeader(const std::uint8_t* b, std::size_t size, std::uint64_t fileSize) {
    Header h;
    if (fileSize < 12 || size < 12)
        return wavError(kWavErrorTruncated, "WAV file too short for a RIFF header (" + std::to_string(fileSize) +
                                                " bytes)");
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return wavError(kWavErrorNotWave, "not a RIFF/WAVE file");

    bool haveFormat = false;
    std::uint16_t blockAlign = 0;
    std::size_t pos = 12;
    while (true) {
        if (pos + 8 > fileSize)
            break;
        if (pos + 8 > size)
            return wavError(kWavErrorTruncated, "WAV header is longer than the part read");
        const std::uint8_t* chunk = b + pos;
        const std::uint32_t chunkSize = le32(chunk + 4);
        const std::size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16)
                return wavError(kWavErrorBadFormat, "WAV format chunk too short (" + std::to_string(chunkSize) +
                                                        " bytes)");
            if (body + chunkSize > fileSize || body + chunkSize > size)
                return wavError(kWavErrorTruncated, "WAV file ends inside its format chunk");
            const std::uint8_t* f = b + body;
            std::uint16_t tag = le16(f);
            const std::uint16_t channels = le16(f + 2);
            const std::uint32_t rate = le32(f + 4);
            blockAlign = le16(f + 12);
            const std::uint16_t bits = le16(f + 14);
            if (tag == kTagExtensible) {
                if (chunkSize < 40)
                    return wavError(kWavErrorBadFormat, "WAV extensible format chunk too short");
                tag = le16(f + 24);  // first two bytes of the sub-format GUID
            }
            if (tag != kTagPCM && tag != kTagFloat)
                return wavError(kWavErrorUnsupported, "unsupported WAV encoding (format tag " + std::to_string(tag) +
                                                          ")");
            if (channels == 0)
                return wavError(kWavErrorBadFormat, "WAV format has no channels");
            if (rate == 0)
                return wavError(kWavErrorBadFormat, "WAV format has sample rate 0");
            if (rate < kMinWavSampleRate || rate > kMaxWavSampleRate)
                return wavError(kWavErrorBadFormat, "WAV sample rate " + std::to_string(rate) +
                                                        " Hz is outside " + std::to_string(kMinWavSampleRate) +
                                                        ".." + std::to_string(kMaxWavSampleRate) + " Hz");
            const bool isFloat = tag == kTagFloat;
            const bool bitsOk = isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (!bitsOk)
                return wavError(kWavErrorUnsupported, std::string("unsupported WAV sample size: ") +
                                                          std::to_string(bits) + (isFloat ? "-bit float" : "-bit PCM"));
            if (blockAlign != static_cast<std::uint32_t>(channels) * (bits / 8u))
                return wavError(kWavErrorBadFormat, "WAV block alignment " + std::to_string(blockAlign) +
                                                        " does not match " + std::to_string(channels) + " x " +
                                                        std::to_string(bits) + " bits");
            h.format = WavFormat{rate, channels, bits, isFloat};
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return wavError(kWavErrorBadFormat, "WAV data chunk comes before any format chunk");
            const std::uint64_t present = fileSize - body;
            // Streaming writers leave the size at 0 or all ones: take what is there.
            std::uint64_t dataBytes = chunkSize;
            if (chunkSize == 0xFFFFFFFFu || (chunkSize == 0 && present > 0))
                dataBytes = present;
            else if (dataBytes > present)
                return wavError(kWavErrorTruncated, "WAV data chunk is truncated: " + std::to_string(chunkSize) +
                                                        " bytes declared, " + std::to_string(present) + " present");
            h.dataOffset = body;
            h.frames = dataBytes / blockAlign;
            return h;
        }
        const std::uint64_t next = static_cast<std::uint64_t>(body) + chunkSize + (chunkSize & 1u);
        if (next > fileSize)
            return wavError(kWavErrorTruncated, "WAV file ends inside a chunk");
        pos = static_cast<std::size_t>(next);
    }
    if (!haveFormat)
        return wavError(kWavErrorBadFormat, "WAV file has no format chunk");
    return wavError(kWavErrorNoData, "WAV file has no data chunk");
}

float decodeSample(const std::uint8_t* p, const WavFormat& f) {
    if (f.isFloat) {
        if (f.bitsPerSample == 32) {
            std::uint32_t u = le32(p);
            float v;
            std::memcpy(&v, &u, 4);
            return std::isfinite(v) ? v : 0.0f;
        }
        const std::uint64_t u = static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
        double v;
        std::memcpy(&v, &u, 8);
        // A finite double may still be too large for a float.
        const float narrowed = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
        return std::isfinite(narrowed) ? narrowed : 0.0f;
    }
    switch (f.bitsPerSample) {
    case 8:
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<std::int16_t>(le16(p)) / 32768.0f;
    case 24: {
        std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        if (v & 0x800000)
            v -= 0x1000000;
        return static_cast<float>(v / 8388608.0);
    }
    default:
        return static_cast<float>(static_cast<std::int32_t>(le32(p)) / 2147483648.0);
    }
}

void encodeSample(std::string& out, float x, const WavFormat& f) {
    if (!std::isfinite(x))
        x = 0.0f;
    if (f.isFloat) {
        if (f.bitsPerSample == 32) {
            std::uint32_t u;
            std::memcpy(&u, &x, 4);
            put32(out, u);
        } else {
            const double d = x;
            std::uint64_t u;
            std::memcpy(&u, &d, 8);
            put32(out, static_cast<std::uint32_t>(u));
            put32(out, static_cast<std::uint32_t>(u >> 32));
        }
        return;
    }
    const double c = std::clamp(static_cast<double>(x), -1.0, 1.0);
    switch (f.bitsPerSample) {
    case 8:
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(std::clamp(std::lround(c * 128.0) + 128, 0L, 255L))));
        break;
    case 16:
        put16(out, static_cast<std::uint16_t>(floatToInt16(static_cast<float>(c))));
        break;
    case 24: {
        const long v = std::clamp(std::lround(c * 8388608.0), -8388608L, 8388607L);
        const auto u = static_cast<std::uint32_t>(v);
        out.push_back(static_cast<char>(u & 0xff));
        out.push_back(static_cast<char>((u >> 8) & 0xff));
        out.push_back(static_cast<char>((u >> 16) & 0xff));
        break;
    }
    default: {
        const long long v = std::clamp(std::llround(c * 2147483648.0), -2147483648LL, 2147483647LL);
        put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
        break;
    }
    }
}

std::string headerBytes(const WavFormat& f, std::uint64_t dataBytes) {
    std::string h;
    h.reserve(44);
    h.append("RIFF");
    put32(h, static_cast<std::uint32_t>(std::min<std::uint64_t>(36 + dataBytes, kMaxRiffBytes)));
    h.append("WAVE");
    h.append("fmt ");
    put32(h, 16);
    put16(h, f.isFloat ? kTagFloat : kTagPCM);
    put16(h, f.channels);
    put32(h, f.sampleRate);
    put32(h, f.sampleRate * f.bytesPerFrame());
    put16(h, static_cast<std::uint16_t>(f.bytesPerFrame()));
    put16(h, f.bitsPerSample);
    h.append("data");
    put32(h, static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, kMaxRiffBytes)));
    return h;
}

foundation::ErrorOr<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return wavError(kWavErrorOpen, "cannot open WAV file " + path.string());
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return wavError(kWavErrorOpen, "cannot read WAV file " + path.string());
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return wavError(kWavErrorOpen, "cannot read WAV file " + path.string());
    return bytes;
}

// `error` with the file's name after its message.
foundation::Error namingFile(foundation::Error error, const std::filesystem::path& path) {
    error.message += " (" + path.filename().string() + ")";
    return error;
}

}  // namespace

std::int16_t floatToInt16(float x) {
    if (!(x == x))
        return 0;
    const float v = std::nearbyint(x * 32768.0f);
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<std::int16_t>(v);
}

foundation::ErrorOr<WavData> parseWav(const std::uint8_t* bytes, std::size_t size) {
    const Header h = ZB_TRY(parseHeader(bytes, size, size));
    const WavFormat& f = h.format;
    const std::size_t count = static_cast<std::size_t>(h.frames) * f.channels;
    WavData out;
    out.samples.resize(count);
    const std::uint32_t step = f.bitsPerSample / 8u;
    const std::uint8_t* p = bytes + h.dataOffset;
    for (std::size_t i = 0; i < count; ++i, p += step)
        out.samples[i] = decodeSample(p, f);
    out.format = f;
    return out;
}

foundation::ErrorOr<WavData> readWav(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ZB_TRY(readWholeFile(path));
    auto data = parseWav(bytes.data(), bytes.size());
    if (data.isError())
        return namingFile(data.releaseError(), path);
    return data;
}

foundation::ErrorOr<WavInfo> readWavInfo(const std::filesystem::path& path) {
    // Headers are small, but reading the whole file keeps chunk walking simple
    // for files with large metadata chunks in front of the samples.
    const std::vector<std::uint8_t> bytes = ZB_TRY(readWholeFile(path));
    auto h = parseHeader(bytes.data(), bytes.size(), bytes.size());
    if (h.isError())
        return namingFile(h.releaseError(), path);
    return WavInfo{h->format, h->frames};
}

std::string encodeWav(const float* samples, std::size_t frames, const WavFormat& format) {
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * format.bytesPerFrame();
    std::string out = headerBytes(format, dataBytes);
    out.reserve(out.size() + dataBytes);
    const std::size_t count = frames * format.channels;
    for (std::size_t i = 0; i < count; ++i)
        encodeSample(out, samples[i], format);
    return out;
}

std::string encodeWav16(const std::int16_t* samples, std::size_t frames, std::uint32_t sampleRate,
                        std::uint16_t channels) {
    const WavFormat f{sampleRate, channels, 16, false};
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * f.bytesPerFrame();
    std::string out = headerBytes(f, dataBytes);
    out.reserve(out.size() + dataBytes);
    for (std::size_t i = 0; i < frames * channels; ++i)
        put16(out, static_cast<std::uint16_t>(samples[i]));
    return out;
}

foundation::ErrorOr<void> writeWav16(const std::filesystem::path& path, const std::int16_t* samples,
                                     std::size_t frames, std::uint32_t sampleRate, std::uint16_t channels) {
    const std::string bytes = encodeWav16(samples, frames, sampleRate, channels);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return wavError(kWavErrorWrite, "cannot write WAV file " + path.string());
    return {};
}

WavWriter::~WavWriter() {
    // A failure here has no one to tell; a caller who cares closes first.
    static_cast<void>(close());
}

foundation::ErrorOr<void> WavWriter::open(const std::filesystem::path& path, std::uint32_t sampleRate,
                                          std::uint16_t channels) {
    static_cast<void>(close());
    if (channels == 0 || sampleRate == 0)
        return wavError(kWavErrorBadFormat, "WAV writer needs a rate and at least one channel");
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return wavError(kWavErrorWrite, "cannot create WAV file " + path.string());
    path_ = path;
    channels_ = channels;
    frames_ = 0;
    const std::string h = headerBytes(WavFormat{sampleRate, channels, 16, false}, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        std::fclose(file_);
        file_ = nullptr;
        return wavError(kWavErrorWrite, "cannot write WAV file " + path.string());
    }
    return {};
}

foundation::ErrorOr<void> WavWriter::append(const std::int16_t* samples, std::size_t frames) {
    if (!file_)
        return wavError(kWavErrorWrite, "WAV writer is not open");
    const std::size_t count = frames * channels_;
    // Samples are written little-endian whatever the host order.
    std::uint8_t chunk[4096];
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(count - done, sizeof chunk / 2);
        for (std::size_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::uint16_t>(samples[done + i]);
            chunk[2 * i] = static_cast<std::uint8_t>(u & 0xff);
            chunk[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        if (std::fwrite(chunk, 2, n, file_) != n)
            return wavError(kWavErrorWrite, "cannot write WAV file " + path_.string());
        done += n;
    }
    frames_ += frames;
    return {};
}

foundation::ErrorOr<void> WavWriter::close() {
    if (!file_)
        return {};
    foundation::OptError err;
    const std::uint64_t dataBytes = frames_ * channels_ * 2;
    std::uint8_t size[4];
    auto patch = [&](long offset, std::uint64_t value) {
        const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kMaxRiffBytes));
        for (int i = 0; i < 4; ++i)
            size[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
        if (std::fseek(file_, offset, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)
            err = wavError(kWavErrorWrite, "cannot finish WAV file " + path_.string());
    };
    patch(4, 36 + dataBytes);
    patch(40, dataBytes);
    if (std::fclose(file_) != 0 && !err)
        err = wavError(kWavErrorWrite, "cannot finish WAV file " + path_.string());
    file_ = nullptr;
    if (err)
        return *err;
    return {};
}

}  // namespace audio
