/*
 * Opens a WAV file or a byte array, checks its header once, and then decodes any range of frames
 * to interleaved floats on demand. open() and overBytes() each wrap their input in a Source and
 * pass it to over(), which walks the chunks and builds a reader only when format and data agree.
 * read() then fetches bytes by absolute offset through one reused block buffer, so memory does not
 * grow with the file's length. A read that comes up short yields silence and leaves its first
 * failure in the reader. Because block_ and failure_ change during read(), callers on several
 * threads must take turns, as SharedReader does with its mutex.
 */
#include "platform/audio/WavReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

namespace audio {

namespace {

constexpr std::uint16_t kReaderTagPCM = 1;
constexpr std::uint16_t kReaderTagFloat = 3;
constexpr std::uint16_t kReaderTagExtensible = 0xFFFE;
// The part of a format chunk the reader looks at (the extensible form's).
constexpr std::size_t kFormatBytesRead = 40;

foundation::Error readerError(long code, const std::string& message) {
    return foundation::Error{kWavErrorDomain, code, message};
}

// Little-endian whatever the machine's byte order: 0x44 0xAC gives 0xAC44, which is 44100.
std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t readLe32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One sample to a float in -1..1: integer PCM divided by 2^(bits-1); floats
// as stored, except that what is no finite float reads as 0.
float decodeSample(const std::uint8_t* p, const WavFormat& f) {
    if (f.isFloat) {
        if (f.bitsPerSample == 32) {
            // The bits are assembled first and then copied into the float, so p needs no alignment
            // and the result does not depend on byte order.
            std::uint32_t u = readLe32(p);
            float v;
            std::memcpy(&v, &u, 4);
            return std::isfinite(v) ? v : 0.0f;
        }
        const std::uint64_t u =
            static_cast<std::uint64_t>(readLe32(p)) | (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
        double v;
        std::memcpy(&v, &u, 8);
        // A finite double may still be too large for a float.
        const float narrowed = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
        return std::isfinite(narrowed) ? narrowed : 0.0f;
    }
    switch (f.bitsPerSample) {
    case 8:
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // 127/128.
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
        // The cast to int16 brings back the sign: 0x8000 becomes -32768 and so exactly -1.
        return static_cast<std::int16_t>(readLe16(p)) / 32768.0f;
    case 24: {
        std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        // Bit 23 is the sign of a 24-bit sample. 0xFFFFFF is 16777215, less 16777216 gives -1.
        if (v & 0x800000)
            v -= 0x1000000;
        return static_cast<float>(v / 8388608.0);
    }
    default:
        // Only 32-bit PCM gets here, as readHeader refuses other sizes. The division is done in
        // double and rounded once; the largest value, 2147483647, rounds to 1.0 as a float.
        return static_cast<float>(static_cast<std::int32_t>(readLe32(p)) / 2147483648.0);
    }
}

}  // namespace

// Random access to the bytes of a WAV image, so that header parsing and sample decoding are the
// same for files and memory. A short count from readAt() is the only sign of failure;
// readFailure() is asked afterwards for the reason.
class WavReader::Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `n` bytes from `offset` into `dst`; answers how many
    // (fewer only where the bytes are not there).
    virtual std::size_t readAt(std::uint64_t offset, void* dst, std::size_t n) = 0;
    bool readAllAt(std::uint64_t offset, void* dst, std::size_t n) { return readAt(offset, dst, n) == n; }
    // The failure of a read that came up short.
    virtual foundation::Error readFailure() const = 0;
    // A failure of the header: a file's names the file.
    virtual foundation::Error named(foundation::Error error) const { return error; }
};

namespace {

// Owns the descriptor and closes it when destroyed. The size is the one taken at opening, so the
// reader's bounds stay fixed even if the file changes later.
class FileSource final : public WavReader::Source {
public:
    FileSource(int fd, std::uint64_t size, std::filesystem::path path)
        : fd_(fd), size_(size), path_(std::move(path)) {}
    ~FileSource() override { ::close(fd_); }

    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, void* dst, std::size_t n) override {
        auto* out = static_cast<std::uint8_t*>(dst);
        std::size_t done = 0;
        while (done < n) {
            // pread takes its own offset and leaves the descriptor's position alone. It may
            // deliver less than asked, hence the loop for the rest.
            const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ends here, a negative value a real error; either way the caller
            // sees a short count.
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    foundation::Error readFailure() const override {
        struct stat now {};
        // The current size is compared with the one at opening to tell a file that was cut short
        // from a plain read error.
        if (::fstat(fd_, &now) == 0 && now.st_size >= 0 && static_cast<std::uint64_t>(now.st_size) < size_)
            return readerError(kWavErrorOpen, "WAV file " + path_.string() + " shrank from " + std::to_string(size_) +
                                                  " to " + std::to_string(now.st_size) + " bytes while it was read");
        return readerError(kWavErrorOpen, "cannot read WAV file " + path_.string());
    }
    foundation::Error named(foundation::Error error) const override {
        error.message += " (" + path_.filename().string() + ")";
        return error;
    }

private:
    const int fd_;
    const std::uint64_t size_;
    const std::filesystem::path path_;
};

// Borrows the bytes without copying them: they must stay valid and unchanged for as long as the
// reader lives.
class MemorySource final : public WavReader::Source {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, void* dst, std::size_t n) override {
        // Checked before the subtraction below, which would wrap around for an offset past the
        // end.
        if (offset >= size_)
            return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        if (n > 0)
            std::memcpy(dst, bytes_ + offset, n);
        return n;
    }
    foundation::Error readFailure() const override {
        return readerError(kWavErrorTruncated, "WAV data ends before its last frame");
    }

private:
    const std::uint8_t* bytes_;
    const std::size_t size_;
};

// Where the samples start, as an absolute byte offset, and how many whole frames follow.
struct WavHeader {
    WavFormat format;
    std::uint64_t dataOffset = 0;
    std::uint64_t frames = 0;
};

// Walks the chunks; finds "fmt " and "data".
foundation::ErrorOr<WavHeader> readHeader(WavReader::Source& source) {
    const std::uint64_t fileSize = source.size();
    if (fileSize < 12)
        return readerError(kWavErrorTruncated, "WAV file too short for a RIFF header (" + std::to_string(fileSize) +
                                                   " bytes)");
    std::uint8_t riff[12];
    if (!source.readAllAt(0, riff, sizeof riff))
        return source.readFailure();
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return readerError(kWavErrorNotWave, "not a RIFF/WAVE file");

    WavHeader h;
    bool haveFormat = false;
    std::uint16_t blockAlign = 0;
    // The first chunk follows "RIFF", a 4-byte size and "WAVE". That size is not looked at; the
    // walk is bounded by the real size of the source.
    std::uint64_t pos = 12;
    // A chunk header takes 8 bytes, so up to 7 stray bytes at the end are ignored.
    while (pos + 8 <= fileSize) {
        std::uint8_t chunk[8];
        if (!source.readAllAt(pos, chunk, sizeof chunk))
            return source.readFailure();
        const std::uint32_t chunkSize = readLe32(chunk + 4);
        const std::uint64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16)
                return readerError(kWavErrorBadFormat, "WAV format chunk too short (" + std::to_string(chunkSize) +
                                                           " bytes)");
            // The sum is made in 64 bits, so a huge declared size cannot wrap past this check.
            if (body + chunkSize > fileSize)
                return readerError(kWavErrorTruncated, "WAV file ends inside its format chunk");
            std::uint8_t f[kFormatBytesRead] = {};
            // A longer chunk is read only as far as the fields used here; a shorter one leaves the
            // rest of f zero.
            if (!source.readAllAt(body, f, std::min<std::size_t>(chunkSize, kFormatBytesRead)))
                return source.readFailure();
            std::uint16_t tag = readLe16(f);
            const std::uint16_t channels = readLe16(f + 2);
            const std::uint32_t rate = readLe32(f + 4);
            blockAlign = readLe16(f + 12);
            const std::uint16_t bits = readLe16(f + 14);
            if (tag == kReaderTagExtensible) {
                if (chunkSize < 40)
                    return readerError(kWavErrorBadFormat, "WAV extensible format chunk too short");
                tag = readLe16(f + 24);  // first two bytes of the sub-format GUID
            }
            if (tag != kReaderTagPCM && tag != kReaderTagFloat)
                return readerError(kWavErrorUnsupported, "unsupported WAV encoding (format tag " +
                                                             std::to_string(tag) + ")");
            if (channels == 0)
                return readerError(kWavErrorBadFormat, "WAV format has no channels");
            if (rate == 0)
                return readerError(kWavErrorBadFormat, "WAV format has sample rate 0");
            if (rate < kMinWavSampleRate || rate > kMaxWavSampleRate)
                return readerError(kWavErrorBadFormat, "WAV sample rate " + std::to_string(rate) +
                                                           " Hz is outside " + std::to_string(kMinWavSampleRate) +
                                                           ".." + std::to_string(kMaxWavSampleRate) + " Hz");
            const bool isFloat = tag == kReaderTagFloat;
            const bool bitsOk =
                isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (!bitsOk)
                return readerError(kWavErrorUnsupported, std::string("unsupported WAV sample size: ") +
                                                             std::to_string(bits) +
                                                             (isFloat ? "-bit float" : "-bit PCM"));
            // The product is compared in 32 bits: 16384 channels of 32 bits make 65536, which cut
            // to 16 bits would match a block alignment of 0. So an accepted blockAlign is never
            // zero, and the frame count below can divide by it.
            if (blockAlign != static_cast<std::uint32_t>(channels) * (bits / 8u))
                return readerError(kWavErrorBadFormat, "WAV block alignment " + std::to_string(blockAlign) +
                                                           " does not match " + std::to_string(channels) + " x " +
                                                           std::to_string(bits) + " bits");
            h.format = WavFormat{rate, channels, bits, isFloat};
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return readerError(kWavErrorBadFormat, "WAV data chunk comes before any format chunk");
            // Cannot wrap: the loop condition ensures that body is at most fileSize.
            const std::uint64_t present = fileSize - body;
            // Streaming writers leave the size at 0 or all ones: take what is there.
            std::uint64_t dataBytes = chunkSize;
            if (chunkSize == 0xFFFFFFFFu || (chunkSize == 0 && present > 0))
                dataBytes = present;
            else if (dataBytes > present)
                return readerError(kWavErrorTruncated, "WAV data chunk is truncated: " + std::to_string(chunkSize) +
                                                           " bytes declared, " + std::to_string(present) +
                                                           " present");
            h.dataOffset = body;
            // A partial frame at the end is dropped: 10 bytes at 4 bytes per frame make 2 frames.
            // Chunks after the data are not visited.
            h.frames = dataBytes / blockAlign;
            return h;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 has its body at 20 and the next chunk at 26.
        const std::uint64_t next = body + chunkSize + (chunkSize & 1u);
        if (next > fileSize)
            return readerError(kWavErrorTruncated, "WAV file ends inside a chunk");
        pos = next;
    }
    if (!haveFormat)
        return readerError(kWavErrorBadFormat, "WAV file has no format chunk");
    return readerError(kWavErrorNoData, "WAV file has no data chunk");
}

}  // namespace

WavReader::WavReader(std::unique_ptr<Source> source, const WavFormat& format, std::uint64_t dataOffset,
                     std::uint64_t frames)
    : source_(std::move(source)), format_(format), dataOffset_(dataOffset), frames_(frames) {
    // A block's worth, or the whole file when it is shorter.
    const std::size_t frameBytes = format_.bytesPerFrame();
    const std::uint64_t blockFrames = std::min<std::uint64_t>(kBlockBytes / frameBytes, frames_);
    // Room for at least one frame, even when a frame is larger than kBlockBytes or the file is
    // empty. With room for none, read() would never advance.
    block_.resize(static_cast<std::size_t>(std::max<std::uint64_t>(blockFrames, 1)) * frameBytes);
}

WavReader::~WavReader() = default;

// Takes the source over: on a header error it is destroyed here, which for a file also closes the
// descriptor.
foundation::ErrorOr<std::unique_ptr<WavReader>> WavReader::over(std::unique_ptr<Source> source) {
    auto header = readHeader(*source);
    if (header.isError()) {
        foundation::Error error = header.releaseError();
        // A file that cannot be read says so with its path already.
        return error.code == kWavErrorOpen ? error : source->named(std::move(error));
    }
    return std::unique_ptr<WavReader>(
        new WavReader(std::move(source), header->format, header->dataOffset, header->frames));
}

foundation::ErrorOr<std::unique_ptr<WavReader>> WavReader::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return readerError(kWavErrorOpen, "cannot open WAV file " + path.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        return readerError(kWavErrorOpen, "cannot read WAV file " + path.string() + ": " + std::strerror(err));
    }
    // From here the FileSource owns fd, so no later path closes it by hand.
    return over(std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size), path));
}

foundation::ErrorOr<std::unique_ptr<WavReader>> WavReader::overBytes(const std::uint8_t* bytes, std::size_t size) {
    return over(std::make_unique<MemorySource>(bytes, size));
}

// Answers the frames asked for, cut at the end of the data, and 0 from there on. Frames that could
// not be read are counted too, as zeros, so the caller's timing holds; only failure_ tells them
// from real silence.
std::size_t WavReader::read(std::uint64_t first, std::size_t count, float* out) {
    if (first >= frames_)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, frames_ - first));
    const std::size_t frameBytes = format_.bytesPerFrame();
    const std::size_t step = format_.bitsPerSample / 8u;
    const std::size_t perBlock = block_.size() / frameBytes;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, perBlock);
        float* dst = out + done * format_.channels;
        const std::size_t samples = n * format_.channels;
        // With data at byte 44 and 4 bytes per frame, frame 1000 is read from byte 4044.
        const std::size_t got =
            source_->readAt(dataOffset_ + (first + done) * frameBytes, block_.data(), n * frameBytes);
        // Dividing first keeps whole frames only: 10 bytes of 16-bit stereo give 2 frames, so 4
        // samples, and the torn frame becomes silence.
        const std::size_t decoded = got / frameBytes * format_.channels;
        const std::uint8_t* p = block_.data();
        for (std::size_t i = 0; i < decoded; ++i, p += step)
            dst[i] = decodeSample(p, format_);
        if (decoded < samples) {
            std::fill(dst + decoded, dst + samples, 0.0f);
            if (!failure_)
                failure_ = source_->readFailure();
        }
        // Advances by the full block even after a short read, so the loop ends and later blocks
        // are still tried.
        done += n;
    }
    return count;
}

}  // namespace audio
