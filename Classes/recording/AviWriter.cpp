/*
 * Writes an AVI file front to back, then goes back to patch it. open() writes headers with zero
 * counts and an empty movie list; video and audio then go through appendChunk(), which notes the
 * padded length in index_ before writing. close() turns index_ into the "idx1" table and
 * overwrites the sizes and headers in place, which works because the header region has the same
 * length whatever the counts. A failed write or seek sets failed_, which blocks later output,
 * while position_ tracks the end of the file.
 */
#include "Classes/recording/AviWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kFiller[] = "JUNK IN THE CHUNK! ";  // 19 characters, repeated
// Shares an index_ entry with the length: 0x80000008 is an audio chunk of 8 stored bytes.
constexpr std::uint32_t kAudioFlag = 0x80000000u;
constexpr std::uint32_t kKeyFrame = 0x10;
constexpr std::uint32_t kHasIndex = 0x10;
constexpr long kRiffSizeOffset = 4;
// "RIFF", its size and "AVI " take the first 12 bytes, so headerRegion() output starts here.
constexpr long kHeaderListOffset = 12;
constexpr long kMovieSizeOffset = 4100;  // the "LIST" at 4096, its size, then "movi"
// The movie list's size and the index offsets count from this "movi" code, not from the "LIST"
// before it.
constexpr std::uint32_t kMovieCodeOffset = 4104;
// A RIFF file addresses its bytes with 32-bit sizes.
constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();

// Shifting makes the bytes little-endian on any host: 4096 becomes 00 10 00 00.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// `v` as four little-endian bytes.
std::string le32(std::uint32_t v) {
    std::string out;
    put32(out, v);
    return out;
}

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

// `code` must have at least four characters; exactly four are copied, without the terminator.
void putCode(std::string& out, const char* code) { out.append(code, 4); }

// Fills the 32-bit size at `at` with the bytes written after it.
void closeSize(std::string& out, std::size_t at) {
    out.replace(at, 4, le32(static_cast<std::uint32_t>(out.size() - at - 4)));
}

// Writes the code and a zero size, and returns the size's position for closeSize(). A position
// stays valid while `out` grows, so lists can nest if the inner ones are closed first.
std::size_t openSized(std::string& out, const char* code) {
    putCode(out, code);
    const std::size_t at = out.size();
    put32(out, 0);
    return at;
}

// A stream header ("strh"): its type and four-byte handler, then its words
// from the flags on: flags, priority and language, initial frames, scale,
// rate, start, length, suggested buffer size, quality, sample size and the
// frame rectangle (two words).
void putStreamHeader(std::string& out, const char* type, std::string_view handler, std::uint32_t rate,
                     std::uint32_t length, std::uint32_t bufferSize, std::uint32_t quality, std::uint32_t sampleSize) {
    const std::size_t strh = openSized(out, "strh");
    putCode(out, type);
    out.append(handler.data(), 4);
    // The scale is 1, so `rate` alone gives units per second. With the type and handler these
    // twelve words make a 56-byte body.
    for (std::uint32_t word : {0u, 0u, 0u, 1u, rate, 0u, length, bufferSize, quality, sampleSize, 0u, 0u})
        put32(out, word);
    closeSize(out, strh);
}

}  // namespace

std::unique_ptr<AviWriter> AviWriter::open(const std::string& path, int width, int height, std::string_view codec,
                                           int framesPerSecond, const std::optional<AudioFormat>& audio) {
    // Four characters are required because the codec is copied as four raw bytes; a positive rate
    // also keeps putMainHeader() from dividing by zero.
    if (codec.size() != 4 || width <= 0 || height <= 0 || framesPerSecond <= 0) return nullptr;
    // Whole bytes per sample are needed, since putAudioStream() divides the bits by 8.
    if (audio && (audio->channels <= 0 || audio->bitsPerSample <= 0 || audio->bitsPerSample % 8 != 0 ||
                  audio->samplesPerSecond <= 0))
        return nullptr;
    std::unique_ptr<AviWriter> w(new AviWriter());
    w->width_ = width;
    w->height_ = height;
    w->framesPerSecond_ = framesPerSecond;
    std::memcpy(w->codec_, codec.data(), 4);
    w->audio_ = audio;
    w->index_.assign(kIndexGrowth, 0);

    w->file_ = std::fopen(path.c_str(), "w+b");
    if (!w->file_) return nullptr;
    // The RIFF and movie sizes stay zero until close() knows them. The movie list starts at 4096
    // because 12 bytes and the header region come before it.
    std::string start;
    putCode(start, "RIFF");
    put32(start, 0);
    putCode(start, "AVI ");
    start += w->headerRegion();
    putCode(start, "LIST");
    put32(start, 0);
    putCode(start, "movi");
    if (!w->write(start.data(), start.size())) {
        std::fclose(w->file_);
        // Cleared so that the destructor does not close the file a second time.
        w->file_ = nullptr;
        std::remove(path.c_str());
        return nullptr;
    }
    return w;
}

AviWriter::~AviWriter() {
    if (file_) std::fclose(file_);
}

std::uint32_t AviWriter::frameBytes() const {
    return static_cast<std::uint32_t>(width_) * static_cast<std::uint32_t>(height_) * 3u;
}

std::string AviWriter::headerRegion() const {
    std::string out;
    out.reserve(kHeaderRegionSize);
    const std::size_t list = openSized(out, "LIST");
    putCode(out, "hdrl");
    putMainHeader(out);
    putVideoStream(out);
    if (audio_) putAudioStream(out, *audio_);
    closeSize(out, list);

    // The filler runs up to the movie list at 4096, whatever the headers' length.
    putCode(out, "JUNK");
    // `out` already holds the "JUNK" code, so 4 more bytes cover its size field. Without audio the
    // headers take 200 bytes: 12 + 204 + 4 = 220, leaving 3876 bytes of filler.
    const std::size_t junkEnd = static_cast<std::size_t>(kHeaderListOffset) + out.size() + 4;
    const std::size_t filler = junkEnd < kHeaderRegionSize ? kHeaderRegionSize - junkEnd : 0;
    put32(out, static_cast<std::uint32_t>(filler));
    for (std::size_t i = 0; i < filler; ++i) out.push_back(kFiller[i % (sizeof kFiller - 1)]);
    return out;
}

void AviWriter::putMainHeader(std::string& out) const {
    // 14 words.
    const std::size_t avih = openSized(out, "avih");
    // Integer division drops the remainder: 30 frames per second gives 33333. The video stream
    // header carries the exact rate.
    put32(out, 1000000u / static_cast<std::uint32_t>(framesPerSecond_));  // microseconds per frame
    put32(out, frameBytes());                                              // maximum bytes per second
    put32(out, 0);                                                         // padding granularity
    put32(out, kHasIndex);
    put32(out, videoFrames_);                                              // total frames
    put32(out, 0);                                                         // initial frames
    put32(out, audio_ ? 2u : 1u);                                          // streams
    put32(out, frameBytes());                                              // suggested buffer size
    put32(out, static_cast<std::uint32_t>(width_));
    put32(out, static_cast<std::uint32_t>(height_));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    closeSize(out, avih);
}

void AviWriter::putVideoStream(std::string& out) const {
    // The stream's header, then its bitmap format.
    const std::size_t vlist = openSized(out, "LIST");
    putCode(out, "strl");
    putStreamHeader(out, "vids", std::string_view(codec_, 4), static_cast<std::uint32_t>(framesPerSecond_),
                    videoFrames_, frameBytes(), 0, 0);
    const std::size_t vstrf = openSized(out, "strf");
    // The bitmap header's own length, which equals the bytes written up to closeSize().
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width_));
    put32(out, static_cast<std::uint32_t>(height_));
    put16(out, 1);   // planes
    put16(out, 24);  // bits per pixel
    out.append(codec_, 4);
    put32(out, frameBytes());  // image size
    for (int i = 0; i < 4; ++i) put32(out, 0);  // pixels per metre (2), colours used, colours important
    closeSize(out, vstrf);
    closeSize(out, vlist);
}

void AviWriter::putAudioStream(std::string& out, const AudioFormat& audio) const {
    // The stream's header, then its PCM format.
    const std::uint32_t block =
        static_cast<std::uint32_t>(audio.channels) * static_cast<std::uint32_t>(audio.bitsPerSample / 8);
    // `block` is one sample across the channels: 2 channels of 16 bits give 4 bytes, and at 44100
    // samples a second 176400 bytes a second.
    const std::uint32_t rate = static_cast<std::uint32_t>(audio.samplesPerSecond);
    const std::size_t alist = openSized(out, "LIST");
    putCode(out, "strl");
    // Handler 1; the length is the audio bytes written, padding included.
    putStreamHeader(out, "auds", le32(1), rate, audioBytes_, block * rate, 0xFFFFFFFFu, block);
    const std::size_t astrf = openSized(out, "strf");
    put16(out, 1);  // PCM
    put16(out, static_cast<std::uint16_t>(audio.channels));
    put32(out, rate);
    put32(out, block * rate);
    put16(out, static_cast<std::uint16_t>(block));
    put16(out, static_cast<std::uint16_t>(audio.bitsPerSample));
    put16(out, 0);  // extra size
    closeSize(out, astrf);
    closeSize(out, alist);
}

bool AviWriter::write(const void* data, std::size_t length) {
    if (failed_ || !file_) return false;
    // The limit is checked before anything is written, in 64 bits so the sum does not wrap.
    // Keeping the file within 32 bits also keeps the chunk offsets and audio total within their
    // fields.
    if (position_ + length > kMaxFileSize || (length > 0 && std::fwrite(data, 1, length, file_) != length)) {
        failed_ = true;
        return false;
    }
    position_ += length;
    return true;
}

bool AviWriter::writeAt(long offset, std::string_view bytes) {
    if (failed_ || !file_) return false;
    // Returning to the end lets write() go on appending. position_ stays as it is, because the
    // patches replace bytes already written.
    if (std::fseek(file_, offset, SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fseek(file_, 0, SEEK_END) != 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool AviWriter::appendChunk(const char* code, const void* data, std::size_t length, bool audio) {
    // Null data with a length is refused without setting failed_, so the writer can still be used.
    if (failed_ || !file_ || (length > 0 && !data)) return false;
    // The outer remainder turns a pad of 4 into 0: length 5 gets 3 bytes, length 8 none.
    const std::size_t pad = (4 - length % 4) % 4;
    const std::uint64_t stored = static_cast<std::uint64_t>(length) + pad;
    if (stored >= kAudioFlag) {
        failed_ = true;  // the index keeps the audio mark in bit 31
        return false;
    }
    ++chunks_;
    // Grows as soon as the count reaches the capacity, so the 1024th chunk already makes it 2048.
    if (chunks_ >= index_.size()) index_.resize(index_.size() + kIndexGrowth, 0);
    // Entered before the bytes are written; if a write then fails, close() skips the index, so the
    // entry is not used.
    index_[chunks_ - 1] = static_cast<std::uint32_t>(stored) | (audio ? kAudioFlag : 0u);

    std::string head;
    putCode(head, code);
    put32(head, static_cast<std::uint32_t>(stored));
    static constexpr char kZeros[4] = {};
    // The chunk's size field holds the padded length, so the index can be built from index_ alone.
    return write(head.data(), head.size()) && write(data, length) && write(kZeros, pad);
}

bool AviWriter::addVideoFrame(const void* data, std::size_t length) {
    if (!appendChunk("00dc", data, length, false)) return false;
    ++videoFrames_;
    return true;
}

bool AviWriter::addAudioChunk(const void* data, std::size_t length) {
    if (!audio_) {
        failed_ = true;
        return false;
    }
    if (!appendChunk("01wb", data, length, true)) return false;
    // Reads back the entry appendChunk() just made, without its audio bit: 5 bytes of sound add 8.
    audioBytes_ += index_[chunks_ - 1] & ~kAudioFlag;
    return true;
}

bool AviWriter::close() {
    if (!file_) return false;
    // After a failure nothing more is written, but the file is still closed below and the index
    // freed.
    if (!failed_) {
        // The movie list ends where the index begins.
        const std::uint64_t indexStart = position_;
        std::string idx;
        idx.reserve(8 + 16 * static_cast<std::size_t>(chunks_));
        putCode(idx, "idx1");
        put32(idx, 16u * chunks_);
        // The first chunk follows the four bytes of "movi", so its offset is 4.
        std::uint32_t offset = 4;
        for (std::uint32_t i = 0; i < chunks_; ++i) {
            const std::uint32_t entry = index_[i];
            const bool audio = entry & kAudioFlag;
            const std::uint32_t size = entry & ~kAudioFlag;
            putCode(idx, audio ? "01wb" : "00dc");
            put32(idx, kKeyFrame);
            put32(idx, offset);
            put32(idx, size);
            // The 8 bytes are the chunk's code and size: after a first chunk of 100 stored bytes
            // the next offset is 112.
            offset += size + 8;
        }
        // The index must go first, since it moves position_ to the final file length. The RIFF
        // size leaves out its own code and size field, hence the 8.
        if (write(idx.data(), idx.size()) &&
            writeAt(kMovieSizeOffset, le32(static_cast<std::uint32_t>(indexStart - kMovieCodeOffset))) &&
            writeAt(kHeaderListOffset, headerRegion()))
            writeAt(kRiffSizeOffset, le32(static_cast<std::uint32_t>(position_ - 8)));
        if (!failed_ && std::fflush(file_) != 0) failed_ = true;
    }
    index_.clear();
    index_.shrink_to_fit();
    // Closing can flush buffered data and fail, so its result counts too.
    if (std::fclose(file_) != 0) failed_ = true;
    // A second close() then returns false, and the destructor has nothing to close.
    file_ = nullptr;
    return !failed_;
}
