/*
 * Encodes samples as WAV bytes, reads WAV data back through WavReader, and records 16-bit files
 * piece by piece. The one-shot encoders know the length and write a finished header first.
 * WavWriter does not: open() writes a header with zero lengths, append() adds samples and counts
 * frames, and close() goes back to fill in the lengths. A new or regular file is recorded under a
 * temporary name and takes its own name in close(), if nothing failed. The system's reason for a
 * failed write travels in errno, so the order of calls around it matters.
 */
#include "platform/audio/WavFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/audio/WavReader.h"
#include "platform/foundation/Files.h"

namespace audio {

namespace {

constexpr std::uint16_t kTagPCM = 1;
constexpr std::uint16_t kTagFloat = 3;
// A RIFF size field cannot describe more than this.
constexpr std::uint64_t kMaxRiffBytes = 0xFFFFFFFFull;

// A failed write's error: what could not be done to `path` and the system's
// reason (errno, which the caller cleared before the call that failed).
foundation::Error wavWriteError(const std::string& what, const std::filesystem::path& path) {
    // Some failures leave errno at 0; they are reported as a general I/O error rather than as
    // success.
    const int err = errno ? errno : EIO;
    return foundation::Error{kWavErrorDomain, kWavErrorWrite, what + " " + path.string() + ": " + std::strerror(err)};
}

foundation::Error wavError(long code, const std::string& message) {
    return foundation::Error{kWavErrorDomain, code, message};
}

void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// NaN and infinity become 0. Float samples keep values beyond 1.0, integer ones are clamped. Float
// formats other than 32 bits are written as 64, and integer formats other than 8, 16 and 24 as 32.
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
        // 8-bit WAV is unsigned around 128: -1.0 gives 0, 0.0 gives 128, and 1.0 would give 256,
        // so it is held at 255.
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(std::clamp(std::lround(c * 128.0) + 128, 0L, 255L))));
        break;
    case 16:
        put16(out, static_cast<std::uint16_t>(floatToInt16(static_cast<float>(c))));
        break;
    case 24: {
        // 1.0 scales to 8388608, one more than 24 signed bits hold, hence the clamp after
        // rounding; 0.5 gives 4194304, written as 00 00 40.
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

// Always 44 bytes. The RIFF length leaves out the first 8, so it is 36 more than the data: 1000
// data bytes give 1036. It stands at offset 4 and the data length at 40, where WavWriter::close()
// writes them again, so a change of layout must change both places. Lengths too large for their
// field are held at its maximum.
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

}  // namespace

// NaN, the one value unequal to itself, gives 0. The limits are tested before the cast, which is
// undefined for values out of range: 1.0 scales to 32768 and answers 32767, while -1.0 answers
// -32768.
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

namespace {

// Every frame of a reader's file.
foundation::ErrorOr<WavData> readAll(WavReader& reader) {
    WavData out;
    out.format = reader.format();
    out.samples.resize(static_cast<std::size_t>(reader.frames()) * out.format.channels);
    reader.read(0, static_cast<std::size_t>(reader.frames()), out.samples.data());
    if (reader.failure())
        return *reader.failure();
    return out;
}

}  // namespace

foundation::ErrorOr<WavData> parseWav(const std::uint8_t* bytes, std::size_t size) {
    auto reader = ZB_TRY(WavReader::overBytes(bytes, size));
    return readAll(*reader);
}

foundation::ErrorOr<WavData> readWav(const std::filesystem::path& path) {
    auto reader = ZB_TRY(WavReader::open(path));
    return readAll(*reader);
}

// Does not go through readAll(), so a caller can judge the length before loading the samples.
foundation::ErrorOr<WavInfo> readWavInfo(const std::filesystem::path& path) {
    const auto reader = ZB_TRY(WavReader::open(path));
    return WavInfo{reader->format(), reader->frames()};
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
    errno = 0;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return wavWriteError("cannot create WAV file", path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
    // fclose() may change errno, so the write's own reason is kept for the message.
    const int err = errno;
    if (std::fclose(out) != 0 || !written) {
        if (!written) errno = err;
        return wavWriteError("cannot write WAV file", path);
    }
    return {};
}

WavWriter::~WavWriter() {
    // A failure here has no one to tell; a caller who cares closes first.
    static_cast<void>(close());
}

// Tries out whether open() could write here, leaving what is there alone: a temporary is made as
// open() makes it, then closed and removed. Anything that exists but is no regular file, such as a
// device or a symbolic link, is only asked for write permission.
foundation::ErrorOr<void> WavWriter::checkPlace(const std::filesystem::path& path) {
    std::error_code ec;
    errno = 0;
    if (std::filesystem::is_directory(path, ec)) {
        errno = EISDIR;
        return wavWriteError("cannot create WAV file", path);
    }
    const auto type = std::filesystem::symlink_status(path, ec).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
        if (::access(path.c_str(), W_OK) != 0) return wavWriteError("cannot write WAV file", path);
        return {};
    }
    auto made = foundation::TemporaryFile::create(path, 0666);
    if (made.isError()) {
        errno = static_cast<int>(made.error().code);
        return wavWriteError("cannot create WAV file", path);
    }
    ::close(made->releaseWriteDescriptor());
    ::unlink(made->path().c_str());
    return {};
}

foundation::ErrorOr<void> WavWriter::open(const std::filesystem::path& path, std::uint32_t sampleRate,
                                          std::uint16_t channels) {
    // A writer can be used again: a recording still open is finished first. Its failure is not
    // passed on here, so a caller who needs it calls close() before.
    static_cast<void>(close());
    if (channels == 0 || sampleRate == 0)
        return wavError(kWavErrorBadFormat, "WAV writer needs a rate and at least one channel");
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(path, ec).type();
    // symlink_status() does not follow links, so a link counts as neither kind and is written
    // through directly; renaming a temporary onto a link or a device would replace it.
    const bool staged = type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
    errno = 0;
    if (staged) {
        // One of the files module's temporaries: made anew, never another
        // writer's, and held until it has its name, so that only one a
        // killed writer left is ever removed as a leftover.
        auto made = foundation::TemporaryFile::create(path, 0666);
        if (made.isError()) {
            errno = static_cast<int>(made.error().code);
            return wavWriteError("cannot create WAV file", path);
        }
        // From here the descriptor is this function's to close, until fdopen() succeeds and
        // fclose() takes that over.
        const int fd = made->releaseWriteDescriptor();
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            const int err = errno;
            ::close(fd);
            ::unlink(made->path().c_str());
            errno = err;
        } else {
            staged_.emplace(made.releaseValue());
        }
    } else {
        file_ = std::fopen(path.c_str(), "wb");
    }
    if (!file_)
        return wavWriteError("cannot create WAV file", path);
    path_ = path;
    channels_ = channels;
    frames_ = 0;
    failed_.reset();
    // The lengths are 0 until close() knows them.
    const std::string h = headerBytes(WavFormat{sampleRate, channels, 16, false}, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        // Noted before close(), which then removes the temporary instead of giving it the name.
        failed_ = wavWriteError("cannot write WAV file", path);
        const auto failed = *failed_;
        static_cast<void>(close());
        return failed;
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
        // The chunk holds 2048 samples: 5000 are written as 2048, 2048 and 904.
        const std::size_t n = std::min<std::size_t>(count - done, sizeof chunk / 2);
        for (std::size_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::uint16_t>(samples[done + i]);
            chunk[2 * i] = static_cast<std::uint8_t>(u & 0xff);
            chunk[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        errno = 0;
        if (std::fwrite(chunk, 2, n, file_) != n) {
            const auto failed = wavWriteError("cannot write WAV file", path_);
            // The first failure stays, and close() reports it even when later appends succeed.
            if (!failed_) failed_ = failed;
            return failed;
        }
        done += n;
    }
    // Counted once the whole call is written, so the lengths in the header never include a failed
    // append.
    frames_ += frames;
    return {};
}

// Does nothing when no file is open, so open() and the destructor can call it at any time. Errors
// do not cut it short: the file is still closed, and a temporary is either named or removed.
foundation::ErrorOr<void> WavWriter::close() {
    if (!file_)
        return {};
    foundation::OptError err;
    // Two bytes a sample: 1000 stereo frames give 4000, and a RIFF length of 4036.
    const std::uint64_t dataBytes = frames_ * channels_ * 2;
    std::uint8_t size[4];
    auto patch = [&](long offset, std::uint64_t value) {
        const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kMaxRiffBytes));
        for (int i = 0; i < 4; ++i)
            size[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
        errno = 0;
        if (!err && (std::fseek(file_, offset, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4))
            err = wavWriteError("cannot finish WAV file", path_);
    };
    patch(4, 36 + dataBytes);
    patch(40, dataBytes);
    errno = 0;
    // On the disk before it takes its name.
    if (!err && (std::fflush(file_) != 0 || (staged_ && ::fsync(::fileno(file_)) != 0)))
        err = wavWriteError("cannot finish WAV file", path_);
    errno = 0;
    if (std::fclose(file_) != 0 && !err)
        err = wavWriteError("cannot finish WAV file", path_);
    file_ = nullptr;
    // A failed open or append came before anything found here, so its error is the one to report.
    if (failed_)
        err = failed_;
    if (staged_) {
        // Only a complete recording replaces what stands at path_; after an error the temporary
        // goes and the earlier file stays as it was.
        if (!err) {
            if (auto named = foundation::moveItem(staged_->path(), path_); named.isError())
                err = wavError(kWavErrorWrite, named.error().message);
            else  // the name is in place already: a folder not flushed fails nothing
                static_cast<void>(foundation::syncFolder(path_.has_parent_path() ? path_.parent_path() : "."));
        }
        if (err)
            ::unlink(staged_->path().c_str());
        staged_.reset();
    }
    if (err)
        return *err;
    return {};
}

}  // namespace audio
