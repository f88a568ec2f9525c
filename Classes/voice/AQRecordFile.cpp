/*
 * Records 16-bit mono samples to a WAV file without making the caller wait for the disk. create()
 * opens a ".part" file with a provisional header and starts a writer thread; append() pushes
 * samples into a ring and wakes that thread, which drains the ring to the file. close() stops the
 * thread, rewrites the header with the final length and moves the file to its target path.
 */
#include "Classes/voice/AQRecordFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"

namespace {

constexpr std::size_t kHeaderBytes = 44;

// Writes the lowest byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes becomes
// 44 AC 00 00.
void putLE(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 44-byte header of a 16-bit mono PCM WAV file of `samples` samples.
std::vector<std::uint8_t> header(std::uint32_t rate, std::uint64_t samples) {
    std::vector<std::uint8_t> h(kHeaderBytes, 0);
    // The cap keeps 36 + data within 32 bits. One second at 44100 Hz is 88200 bytes of data and a
    // RIFF size of 88236, which leaves out the first 8 bytes of the file.
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples * 2, 0xFFFFFFFFull - 36));
    std::memcpy(h.data(), "RIFF", 4);
    putLE(h.data() + 4, 36 + data, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLE(h.data() + 16, 16, 4);
    putLE(h.data() + 20, 1, 2);  // PCM
    putLE(h.data() + 22, 1, 2);  // mono
    putLE(h.data() + 24, rate, 4);
    putLE(h.data() + 28, rate * 2, 4);
    putLE(h.data() + 32, 2, 2);
    putLE(h.data() + 34, 16, 2);
    std::memcpy(h.data() + 36, "data", 4);
    putLE(h.data() + 40, data, 4);
    return h;
}

foundation::Error fileError(const std::string& what, const std::filesystem::path& path) {
    return foundation::Error{AQRecordFile::kErrorDomain, 1, what + " " + path.string()};
}

}  // namespace

foundation::ErrorOr<std::unique_ptr<AQRecordFile>> AQRecordFile::create(const std::filesystem::path& path,
                                                                         double sampleRate) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(sampleRate >= 1000 && sampleRate <= 768000))
        return foundation::Error{kErrorDomain, 2, "record rate out of range"};
    std::unique_ptr<AQRecordFile> f(new AQRecordFile());
    f->path_ = path;
    f->temporaryPath_ = path;
    f->temporaryPath_ += ".part";
    f->sampleRate_ = static_cast<std::uint32_t>(std::lround(sampleRate));
    f->file_ = std::fopen(f->temporaryPath_.c_str(), "wb");
    if (!f->file_) return fileError("cannot create record file", f->temporaryPath_);
    // A header for 0 samples holds the first 44 bytes, so the samples land behind it and close()
    // can overwrite it in place.
    const auto h = header(f->sampleRate_, 0);
    if (std::fwrite(h.data(), 1, h.size(), f->file_) != h.size()) {
        std::fclose(f->file_);
        f->file_ = nullptr;
        std::error_code ec;
        std::filesystem::remove(f->temporaryPath_, ec);
        return fileError("cannot write record file", f->temporaryPath_);
    }
    f->ring_ = std::make_unique<foundation::SpscFifo<std::int16_t>>(static_cast<std::size_t>(sampleRate * kRingSeconds));
    // The thread starts last because writerMain uses both file_ and ring_. The raw pointer stays
    // valid when the unique_ptr is moved, and the destructor joins the thread before the object
    // goes.
    f->writer_ = std::thread([raw = f.get()] { raw->writerMain(); });
    return f;
}

AQRecordFile::~AQRecordFile() {
    if (writer_.joinable() || file_) {
        // Not closed: the partial file goes, the target stays untouched.
        stopWriter();
        if (file_) std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove(temporaryPath_, ec);
    }
}

// Samples the ring has no room for are counted in dropped_ rather than waited for.
std::size_t AQRecordFile::append(const std::int16_t* samples, std::size_t count) {
    const std::size_t n = ring_->push(samples, count);
    if (n < count) dropped_ += count - n;
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_one();
    return n;
}

void AQRecordFile::drain() {
    ring_->consume(ring_->capacity(), [this](const std::int16_t* run, std::size_t n, std::size_t) {
        // After a failed write the ring is still emptied, but nothing more is written, and close()
        // will not put the file in place.
        if (!writeFailed_ && std::fwrite(run, 2, n, file_) != n) writeFailed_ = true;
        written_ += n;
    });
}

void AQRecordFile::writerMain() {
    for (;;) {
        // The counter is read before the drain. If it was 5 and an append during the drain makes
        // it 6, the wait below returns at once instead of sleeping with samples in the ring.
        const std::uint32_t seen = wakes_.load(std::memory_order_acquire);
        // Quit is read before the drain: every sample appended before the
        // closer asked to quit is in the ring by then, so the last drain
        // writes it.
        const bool quitting = quit_.load(std::memory_order_acquire);
        drain();
        if (quitting) break;
        wakes_.wait(seen, std::memory_order_acquire);
    }
}

// quit_ is set before the counter changes, so a writer woken by the change also sees the request
// to quit. After the join, the caller can read written_ and writeFailed_ without racing the
// thread.
void AQRecordFile::stopWriter() {
    quit_.store(true, std::memory_order_release);
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_one();
    if (writer_.joinable()) writer_.join();
}

foundation::ErrorOr<void> AQRecordFile::close() {
    // The join in stopWriter leaves writer_ not joinable, so a second close() ends here.
    if (!writer_.joinable()) return fileError("record file already closed", path_);
    stopWriter();
    const auto h = header(sampleRate_, written_);
    bool ok = !writeFailed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
              std::fwrite(h.data(), 1, h.size(), file_) == h.size() && std::fflush(file_) == 0;
    // fclose comes before ok in the condition, so the file is closed even when an earlier step
    // failed.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    // Starts out as an error and is replaced only if every write succeeded; a failed write or a
    // failed move both lead to the partial file's removal.
    foundation::ErrorOr<void> placed = fileError("cannot write record file", path_);
    if (ok) placed = foundation::moveItem(temporaryPath_, path_);
    if (placed.isError()) {
        std::error_code ec;
        std::filesystem::remove(temporaryPath_, ec);
    }
    return placed;
}
