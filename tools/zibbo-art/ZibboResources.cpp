/*
 * Builds the resource folder in separate stages that the options switch on: frames, sounds, images
 * and movie. In the frame stage, poses that share a key are drawn once, encoded as a full frame
 * and a phone crop, and then packed into both archives through a table of indices. parallelFor
 * spreads the heavy work over threads; its jobs write to slots or files of their own, so the
 * results need no lock. File names enter the report after the files are written, and an exception
 * from a stage ends the run.
 */
#include "tools/zibbo-art/ZibboResources.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/zibbo-art/ZibboAnimations.h"
#include "tools/zibbo-art/ZibboArchive.h"
#include "tools/zibbo-art/ZibboImages.h"
#include "tools/zibbo-art/ZibboPromoMovie.h"
#include "tools/zibbo-art/ZibboRender.h"
#include "tools/zibbo-art/ZibboSounds.h"

namespace fs = std::filesystem;

namespace zibboart {
namespace {

// One drawn pose as two JPEGs: the phone crop and the full scene.
struct EncodedFrame {
    Bytes phone, tablet;
};

// An explicit count is taken as it is. Otherwise the hardware count is clamped to 1..4: 16 cores
// give 4, and 0, which the standard allows for "unknown", gives 1.
int threadCount(int wanted) {
    if (wanted > 0) return wanted;
    unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(hw, 1u, 4u));
}

// Runs job(i, worker) for i in [0, n) on up to `threads` workers (worker
// 0 is the calling thread); the first error is rethrown.
template <typename Job>
void parallelFor(int n, int threads, Job job) {
    // Shared ticket counter: fetch_add hands each index to one worker, so no job runs twice,
    // though jobs may finish in any order.
    std::atomic<int> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto worker = [&](int w) {
        // A worker leaves after drawing its first ticket at or above n. With n = 3 and two
        // workers, the counter ends at 5 when no job fails.
        for (int i; (i = next.fetch_add(1)) < n;) {
            try {
                job(i, w);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
                // Makes the other workers stop after the job they are in; tickets drawn from here
                // on are n or more.
                next = n;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread serves as worker 0, and never starts more workers
    // than there are jobs.
    for (int t = 1; t < std::min(threads, n); ++t) pool.emplace_back(worker, t);
    worker(0);
    // All threads must be joined before leaving, even after an error: they use the locals above by
    // reference, and destroying a joinable std::thread ends the program.
    for (auto& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

// Packs one archive under a ".part" name and renames it when complete, so the final name does not
// show a half-written archive. frameIndex[a][f] says which encoded frame is frame f of animation
// a; poses that are shared are added once per frame that uses them.
void writeArchive(const fs::path& path, const std::vector<std::vector<int>>& frameIndex,
                  const std::vector<EncodedFrame>& frames, bool tablet) {
    fs::path tmp = path;
    tmp += ".part";
    {
        // The inner block ends the writer's life before the rename.
        SevenZipWriter zip(tmp, "lzma2", 1);
        const auto& table = zibboAnimations();
        for (size_t a = 0; a < table.size(); ++a) {
            zip.addFolder(table[a].folder);
            for (size_t f = 0; f < frameIndex[a].size(); ++f) {
                const EncodedFrame& e = frames[static_cast<size_t>(frameIndex[a][f])];
                zip.addFile(table[a].folder + "/" + frameFileName(static_cast<int>(f)), tablet ? e.tablet : e.phone);
            }
        }
        zip.close();
    }
    // Not the files module: the generator links no library of the project (generator/CMakeLists.txt).
    fs::rename(tmp, path);
}

}  // namespace

GenerateReport generateResources(const fs::path& outDir, const GenerateOptions& options) {
    auto start = std::chrono::steady_clock::now();
    // Called only between the parallel parts, on the thread of generateResources, so the callback
    // needs no locking of its own.
    auto log = [&](const std::string& s) {
        if (!options.log) return;
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%6.2f s] ", t);
        options.log(stamp + s);
    };
    GenerateReport report;
    // Not the files module: the generator links no library of the project (generator/CMakeLists.txt).
    fs::create_directories(outDir);
    const int threads = threadCount(options.threads);

    if (options.frames) {
        // Equal poses are drawn once.
        const auto& table = zibboAnimations();
        std::map<std::string, int> byKey;
        std::vector<const Pose*> unique;
        std::vector<std::vector<int>> frameIndex(table.size());
        for (size_t a = 0; a < table.size(); ++a) {
            for (const Pose& p : table[a].frames) {
                // emplace keeps an existing entry, so it->second is the slot of the first pose
                // with this key. Keys A, B, A give two unique poses, the indices 0, 1, 0,
                // framesTotal 3 and framesDrawn 2.
                auto [it, inserted] = byKey.emplace(p.key(), static_cast<int>(unique.size()));
                if (inserted) unique.push_back(&p);
                frameIndex[a].push_back(it->second);
                ++report.framesTotal;
            }
        }
        report.framesDrawn = static_cast<int>(unique.size());
        log("drawing " + std::to_string(unique.size()) + " distinct frames of " + std::to_string(report.framesTotal));
        // Sized before the threads start: each job fills its own element, and the vector must not
        // reallocate meanwhile.
        std::vector<EncodedFrame> encoded(unique.size());
        // One renderer per worker.
        std::vector<std::unique_ptr<SceneRenderer>> renderers(static_cast<size_t>(threads));
        parallelFor(static_cast<int>(unique.size()), threads, [&](int i, int w) {
            auto& r = renderers[static_cast<size_t>(w)];
            // Created when worker w gets its first job. Workers cannot share a renderer, because
            // render overwrites its single frame surface.
            if (!r) r = std::make_unique<SceneRenderer>();
            cairo_surface_t* s = r->render(*unique[static_cast<size_t>(i)]);
            // Both encodings read s before this worker renders its next pose.
            encoded[static_cast<size_t>(i)].tablet = encodeJpeg(s, 0, 0, kSceneWidth, kSceneHeight, kJpegQuality);
            encoded[static_cast<size_t>(i)].phone =
                encodeJpeg(s, kPhoneFrameLeft, 0, kPhoneFrameWidth, kSceneHeight, kJpegQuality);
        });
        log("packing the frame archives");
        // Two jobs, one per archive; both only read the index table and the encoded frames.
        parallelFor(2, threads, [&](int which, int) {
            bool tablet = which == 1;
            writeArchive(outDir / (tablet ? kTabletArchiveName : kPhoneArchiveName), frameIndex, encoded, tablet);
        });
        report.files.push_back(kPhoneArchiveName);
        report.files.push_back(kTabletArchiveName);
    }

    if (options.sounds) {
        log("synthesising the sounds");
        fs::path soundDir = outDir / kSoundsFolderName;
        // Not the files module: the generator links no library of the project (generator/CMakeLists.txt).
        fs::create_directories(soundDir);
        const auto names = zibboSoundNames();
        // Remove sounds of earlier runs that no longer exist.
        for (const auto& entry : fs::directory_iterator(soundDir)) {
            // Only .m4a files whose stem is not a current sound name are deleted; other files in
            // the folder stay.
            std::string stem = entry.path().stem().string();
            if (entry.path().extension() == ".m4a" && std::find(names.begin(), names.end(), stem) == names.end())
                fs::remove(entry.path());
        }
        parallelFor(static_cast<int>(names.size()), threads, [&](int i, int) {
            Sound s = synthesizeSound(names[static_cast<size_t>(i)]);
            writeM4a(s, soundDir / (s.name + ".m4a"));
        });
        // Listed in the order of names, whatever order the workers finished in.
        for (const auto& n : names) report.files.push_back(std::string(kSoundsFolderName) + "/" + n + ".m4a");
        Sound voice = voiceSample();
        // The voice sample goes to outDir itself, outside the sounds folder, so the clean-up above
        // does not see it.
        writeFile(outDir / kVoiceSampleName, wavBytes(voice));
        report.files.push_back(kVoiceSampleName);
    }

    if (options.images) {
        log("drawing the screen images");
        for (const auto& img : screenImages()) {
            writeFile(outDir / img.name, img.data);
            report.files.push_back(img.name);
        }
        std::string zones = touchZonesJson();
        writeFile(outDir / kTouchZonesName, Bytes(zones.begin(), zones.end()));
        report.files.push_back(kTouchZonesName);
    }

    if (options.movie) {
        log("encoding the promo movie");
        writePromoMovie(outDir / kPromoMovieName);
        report.files.push_back(kPromoMovieName);
    }

    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

// Draws the sheets one after another; the returned paths include outDir, unlike the relative names
// in GenerateReport.
std::vector<fs::path> writeContactSheets(const fs::path& outDir) {
    // Not the files module: the generator links no library of the project (generator/CMakeLists.txt).
    fs::create_directories(outDir);
    std::vector<fs::path> out;
    for (const auto& a : zibboAnimations()) {
        fs::path p = outDir / (a.folder + ".png");
        writeFile(p, contactSheetPng(a));
        out.push_back(p);
    }
    return out;
}

}  // namespace zibboart
