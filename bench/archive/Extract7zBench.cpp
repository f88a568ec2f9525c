// Extraction of an animation-like archive (2000 small PNG frames in 40
// folders), in files per second: the 7z driver (LZMAExtractor) against the
// `7z x` and `bsdtar` commands on the same 7z archive, and the zip job
// (KxExtractZip) against `bsdtar` on the same frames as a zip. bsdtar reads
// with the same decoders (libarchive's 7z reader, zlib's inflate).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "KxMarketing/Archive/KxExtractZip.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

// Builds 2000 small PNG frames in memory, packs them with libarchive into a 7z and a zip in a
// temporary folder, and times how long the app's extractors and the command-line tools take to
// unpack them. The benchmarks share one fixture, which is made at the first call and fetched
// before the timing loop, so making the archives is not timed. The rounds that run a command or
// the zip job first clear their output folder with the timer paused. The benchmarks report a
// "files" rate computed the same way, so their figures can be compared directly.
constexpr int kFrames = 2000;

// Appends the four bytes highest first, the order PNG uses for its integers: a width of 48 becomes
// 00 00 00 30.
void putBE32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The length field counts the body alone, while the CRC covers the type and the body, so the two
// are joined before the checksum. An empty body, as in IEND, gives length 0 and a CRC over the
// four type letters.
void putChunk(std::string& out, const char* type, const std::string& body) {
    putBE32(out, static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    out += typed;
    putBE32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                             static_cast<uInt>(typed.size()))));
}

// A 48 x 48 RGBA PNG whose pixels depend on the frame number.
std::string framePng(int frame) {
    const int w = 48, h = 48;
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            raw.push_back(static_cast<char>((x * 5 + frame) & 0xff));
            raw.push_back(static_cast<char>((y * 5 + frame * 3) & 0xff));
            raw.push_back(static_cast<char>(((x + y) * 3 + frame * 7) & 0xff));
            // Alpha cuts out a disc of radius 20 around (24, 24), edge excluded: on row 24, x = 5
            // gives 361 and is opaque, x = 4 gives 400 and is transparent.
            raw.push_back(static_cast<char>(((x - 24) * (x - 24) + (y - 24) * (y - 24) < 400) ? 255 : 0));
        }
    }
    // The raw image is 48 rows of 1 + 48 * 4 bytes, 9264 in all. `size` goes into compress2 as the
    // room available and comes back as the length written, so the buffer starts at zlib's worst
    // case and is trimmed afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    packed.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBE32(ihdr, w);
    putBE32(ihdr, h);
    // The explicit length keeps the zero bytes, at which a plain C string would end. The values
    // are 8 bits a channel and colour type 6 (RGBA), which must agree with the four bytes a pixel
    // written above.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

// Writes the frames as an archive of libarchive's `format` ("7zip" or "zip").
void writeFrames(const fs::path& path, const char* format) {
    struct archive* a = archive_write_new();
    if (std::string(format) == "7zip") {
        archive_write_set_format_7zip(a);
        // Options apply to a format already chosen, so this follows the call that sets it.
        archive_write_set_format_option(a, "7zip", "compression", "lzma2");
    } else {
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "compression", "deflate");
    }
    archive_write_open_filename(a, path.c_str());
    for (int i = 0; i < kFrames; ++i) {
        char name[64];
        // 50 frames to a folder: frame 0 is anim00/frame0000.png, frame 1999 is
        // anim39/frame0049.png.
        std::snprintf(name, sizeof name, "AnimationsZibbo/anim%02d/frame%04d.png", i / 50, i % 50);
        std::string png = framePng(i);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(png.size()));
        archive_write_header(a, e);
        archive_write_data(a, png.data(), png.size());
        archive_entry_free(e);
    }
    // Closing writes the archive's index, so the file cannot be read as an archive before this.
    archive_write_close(a);
    archive_write_free(a);
}

// The archives and the work folders, made once per process.
struct Fixture {
    fs::path root;
    fs::path archive;
    fs::path zip;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "zbbench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real folder name only after
        // this call.
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        archive = root / "AnimationsZibbo.7z";
        zip = root / "AnimationsZibbo.zip";
        writeFrames(archive, "7zip");
        writeFrames(zip, "zip");
    }
    ~Fixture() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LZMAExtractor(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path tmp = f.root / "Extract7z";
    const fs::path final = f.root / "Animations";
    for (auto _ : state) {
        if (LZMAExtractor::extract7zArchiveTmpDir(f.archive, tmp, final).isError()) state.SkipWithError("extraction failed");
        state.PauseTiming();
        foundation::RunLoop::main().runUntilIdle();  // deliver the progress notifications
        state.ResumeTiming();
    }
    // The library divides this total by the elapsed time: 10 rounds in 4 s would give 5000 files
    // per second.
    state.counters["files"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(f.archive));
}
BENCHMARK(BM_LZMAExtractor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_7zCommand(benchmark::State& state) {
    Fixture& f = fixture();
    if (std::system("command -v 7z >/dev/null 2>&1") != 0) {
        state.SkipWithError("the 7z command is not installed (Debian package p7zip-full)");
        return;
    }
    const fs::path out = f.root / "cmd";
    // 7z takes its output folder joined to -o, without a space.
    const std::string command = "7z x -y -bd -o'" + out.string() + "' '" + f.archive.string() + "' >/dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("7z x failed");
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
// The unpacking runs in a child process, whose work this thread's CPU time would miss, so the rate
// rests on wall-clock time.
BENCHMARK(BM_7zCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// `bsdtar -xf archive` into a fresh folder, timed.
void runBsdtar(benchmark::State& state, const fs::path& archive, const fs::path& out) {
    if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) {
        state.SkipWithError("bsdtar is not installed (Debian package libarchive-tools)");
        return;
    }
    const std::string command = "bsdtar -xf '" + archive.string() + "' -C '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        // bsdtar's -C enters a folder that must already exist, so it is made again after the
        // removal.
        fs::create_directories(out, ec);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("bsdtar failed");
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_7zBsdtar(benchmark::State& state) { runBsdtar(state, fixture().archive, fixture().root / "bsdtar7z"); }
BENCHMARK(BM_7zBsdtar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The zip job deletes its zip when done: each round unpacks a fresh copy
// into a folder emptied beforehand, both untimed.
void BM_KxExtractZip(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path copy = f.root / "copy.zip";
    const fs::path out = f.root / "unzipped";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::copy_file(f.zip, copy, fs::copy_options::overwrite_existing, ec);
        state.ResumeTiming();
        // The callback writes to these through references, so they must outlive the wait below. If
        // 120 s pass without a callback, `ok` is still false and the round counts as failed.
        bool done = false, ok = false;
        auto job = KxExtractZip::initWithZIPPath(copy.string(), out.string(), [&](const foundation::OptError& error) {
            done = true;
            ok = !error;
        });
        job->startExtracting();
        foundation::RunLoop::main().runUntil([&] { return done; }, 120.0);
        if (!ok) state.SkipWithError("extraction failed");
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(f.zip));
}
BENCHMARK(BM_KxExtractZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipBsdtar(benchmark::State& state) { runBsdtar(state, fixture().zip, fixture().root / "bsdtarzip"); }
BENCHMARK(BM_ZipBsdtar)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
