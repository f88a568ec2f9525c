/*
 * Records short runs of generated JPEG frames, exports them as MPEG-4 or AVI, and checks the
 * recorder's status, the files left on disk and the bytes in them. The usual path is to write the
 * frame files, make a recorder, fill it, export on a worker and then look into the export folder.
 * The onLoad hook runs while the export loads a frame, so a test can cancel, block, swap a file or
 * kill the process at a chosen picture. The list of loaded paths is read and cleared under
 * loadsMutex. Where a process has to die or live under a limit, the test starts itself again as a
 * child, which picks its case by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Classes/recording/AnimRecordingExport.h"
#include "support/ChildTest.h"
#include "support/ExportFixture.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace exporttest;

// One channel at 0.9 against two at 0.1 leaves a wide margin, so the small shifts of JPEG coding
// and scaling do not change what colourOf() answers.
const ui::Color kRed = ui::Color::rgb(0.9, 0.1, 0.1);
const ui::Color kBlue = ui::Color::rgb(0.1, 0.1, 0.9);
const ui::Color kGreen = ui::Color::rgb(0.1, 0.9, 0.1);

// Which of red, green and blue a pixel is nearest to.
char colourOf(ui::Color c) {
    // The comparisons are strict, so a pixel with no single largest channel among red and green, a
    // grey one for example, counts as 'b'.
    if (c.r > c.g && c.r > c.b) return 'r';
    if (c.g > c.r && c.g > c.b) return 'g';
    return 'b';
}

// A folder that was never made counts as empty, since a failed export need not create it. When the
// folder exists but cannot be listed, is_empty() answers false and the check fails instead of
// passing unseen.
bool exportFolderIsEmpty() {
    std::error_code ec;
    const auto dir = AnimRecording::documentsPathAR();
    return !fs::exists(dir, ec) || fs::is_empty(dir, ec);
}

// Frames of two folders share the name "0003.jpg"; a few frames carry an
// overlay. Every exported picture is the one recorded.
TEST_F(ExportTest, AviPicturesOfFoldersWithEqualFrameNamesAndOverlays) {
    // The base frames are half the AVI picture's 240 by 360 pixels, so they fill it at a scale of
    // 2 without changing shape.
    const std::string red = frame("talk/0003.jpg", solidJpeg(120, 180, kRed));
    const std::string blue = frame("blink/0003.jpg", solidJpeg(120, 180, kBlue));
    const std::string green = frame("cymbal/0001.jpg", solidJpeg(20, 20, kGreen));
    auto rec = makeRecorder(false);

    at(0);
    rec->startRecording();
    // This is 2.3 s of mono sound, yet the file is expected to hold three whole seconds of it, in
    // step with the 30 frames.
    std::vector<std::int16_t> sound(static_cast<std::size_t>(2.3 * 44100), 1234);
    rec->addAudio(sound.data(), static_cast<int>(sound.size()));
    for (int i = 0; i < 23; ++i) {
        at(i / 10.0);
        // Frames 10 to 19 are blue and the others red. A cache that went by file name alone would
        // show one colour throughout, because both files are called 0003.jpg.
        rec->addImage(i >= 10 && i < 20 ? blue : red);
    }
    at(2.5);
    // At ten frames a second, 2.5 s is frame 25. The call without a picture at 2.7 s ends the
    // overlay from frame 27 on, which leaves frames 25 and 26 green in the overlay's corner.
    rec->addImage(green, 1, AnimPoint{10, 10}, 1.0f);
    at(2.7);
    rec->addImage(std::nullopt, 1, AnimPoint{}, 1.0f);
    // The overlay is on from frame 25 to 26; the stop at 2.3 s still builds
    // 30 frames (whole seconds), the last base frame going on to the end.
    at(2.3);
    rec->markRecordingStop();
    rec->stopRecording();
    ASSERT_EQ(rec->imagePaths().size(), 30u);

    exportOnWorker(*rec);
    ASSERT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
    EXPECT_TRUE(rec->isVideoProcessed());
    EXPECT_EQ(rec->processedVideoPath(), rec->videoRecordingPath().string());
    EXPECT_EQ(rec->videoRecordingPath().filename(), "AR_Video.avi");
    EXPECT_FALSE(fs::exists(AnimRecording::layersPathAR())) << "the frame cache goes at the end";

    const auto chunks = aviChunks(zbtest::readFile(rec->videoRecordingPath()));
    // Three groups of eleven chunks: one second of sound, then the ten pictures of that second.
    // Sound is therefore at indices 0, 11 and 22, and 30 pictures remain.
    ASSERT_EQ(chunks.size(), 33u);
    std::string pictures;
    std::string overlayCorner;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i % 11 == 0) {
            EXPECT_EQ(chunks[i].code, "01wb") << "a second of audio before frames 0, 10 and 20";
            // 44100 samples of two bytes each make 88200 bytes. The third chunk has this length
            // too, although only 0.3 s of sound was recorded for that second.
            EXPECT_EQ(chunks[i].length, 88200u);
            continue;
        }
        ASSERT_EQ(chunks[i].code, "00dc");
        auto picture = ui::Image::withData(chunks[i].data);
        ASSERT_TRUE(picture) << i;
        ASSERT_EQ(picture->pixelWidth(), 240);
        ASSERT_EQ(picture->pixelHeight(), 360);
        // This point lies far from the overlay and shows the base frame alone, so one picture
        // gives two independent readings: the base here and the overlay's corner below.
        pictures += colourOf(picture->pixelAt(200, 300));
        overlayCorner += colourOf(picture->pixelAt(40, 40));  // the overlay at (10, 10) points, scaled 2x
    }
    EXPECT_EQ(pictures, "rrrrrrrrrrbbbbbbbbbbrrrrrrrrrr");
    EXPECT_EQ(overlayCorner, "rrrrrrrrrrbbbbbbbbbbrrrrrggrrr");

    std::lock_guard<std::mutex> lock(loadsMutex);
    // Blue is the base of ten frames and never lies under the overlay, which falls on red frames.
    // One load for all ten shows that the encoded picture was used again.
    EXPECT_EQ(std::count(loads.begin(), loads.end(), blue), 1) << "a base frame alone is encoded once and reused";
}

// The name does more than label a trace: the cut-off test passes it to the child process, which
// finds its format by comparing it. The names must therefore stay distinct.
struct FormatCase {
    bool mpeg4;
    const char* name;
};
const FormatCase kFormats[] = {{true, "MPEG-4"}, {false, "AVI"}};

// The missing pictures sit at 10 to 14 of 20, with good ones on both sides, so an export that
// skipped them or repeated a neighbour would finish and be caught by the status check.
TEST_F(ExportTest, AMissingFrameFailsTheExportAndLeavesNoFile) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string red = frame("a/0001.jpg", solidJpeg(160, 256, kRed));
        auto rec = makeRecorder(c.mpeg4);
        std::vector<std::string> bases(20, red);
        // The path is put together by hand because frame() would write the file. It has the form
        // of a real frame path, and only the file is absent.
        for (int i = 10; i < 15; ++i) bases[static_cast<std::size_t>(i)] = (frames.path() / "a" / "0013.jpg").string();  // never written
        record(*rec, bases, 2.0);
        exportOnWorker(*rec);
        EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFailed);
        EXPECT_FALSE(rec->isVideoProcessed());
        EXPECT_EQ(rec->processedVideoPath(), "");
        EXPECT_FALSE(fs::exists(rec->videoRecordingPath()));
        EXPECT_TRUE(exportFolderIsEmpty());
        EXPECT_FALSE(fs::exists(AnimRecording::layersPathAR()));
    }
}

// Something else takes the video's writing name while the encoder writes
// it (48 bytes of another file, as a second process with the same name
// once wrote): the encoder finishes its own file, but what the name holds
// is no whole video, so it never takes the video's name: the export fails
// and says so, and the export folder stays empty.
TEST_F(ExportTest, AVideoTheEncoderDidNotFinishNeverTakesItsName) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> bases = alternatingFrames(std::string("taken-") + (c.mpeg4 ? "mp4" : "avi"), 20);
        auto rec = makeRecorder(c.mpeg4);
        record(*rec, bases, 2.0);
        // The ending after ".part-" is not known here, so the file is found by its beginning, for
        // example ".AR_Video.mp4.part-" for MPEG-4.
        const std::string writing = "." + rec->videoRecordingPath().filename().string() + ".part-";
        // The video is written in the working folder and reaches the export folder only when it is
        // whole, so the swap has to happen here.
        const fs::path working = AnimRecording::workingPathAR();
        bool taken = false;
        int loaded = 0;
        // The hook acts on the sixth load alone. By then the encoder has its file open, and there
        // are still pictures to come after the swap.
        onLoad = [&](const std::string&) {
            // Halfway through the pictures.
            if (++loaded != 6 || taken) return;
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(working, ec)) {
                if (entry.path().filename().string().rfind(writing, 0) != 0) continue;
                const fs::path other = entry.path().string() + ".other";
                zbtest::writeFile(other, std::string(48, '\0'));
                // A rename puts another file under the name while the encoder's open file lives on
                // without one. Writing into the name instead would damage the encoder's own file,
                // which is a different failure.
                taken = std::rename(other.c_str(), entry.path().c_str()) == 0;
            }
        };
        exportOnWorker(*rec);
        // The hook holds references to this round's locals and outlives them in the fixture, so it
        // has to be cleared before the round ends.
        onLoad = nullptr;
        // Without a swap the checks below would say nothing about it, so the test stops here if no
        // file with the expected beginning was found and replaced.
        ASSERT_TRUE(taken) << "the video was being written under " << writing << "...";
        EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFailed);
        const foundation::OptError why = rec->videoConvertFailure();
        ASSERT_TRUE(why);
        // The status alone would also fit an encoder error. The text shows that the finished-file
        // check is what refused the video.
        EXPECT_NE(why->message.find("was not finished"), std::string::npos) << why->message;
        EXPECT_FALSE(fs::exists(rec->videoRecordingPath()));
        EXPECT_TRUE(exportFolderIsEmpty());
    }
}

// Code 0 is the default and exports normally; code 1 must make the export fail. The order matters:
// the round with 0 ends with a finished video, so the empty folder asked for after the round with
// 1 also shows that no earlier file stays under the name.
TEST_F(ExportTest, TheRecordingTransformRotatesNothingAndAnUnknownCodeFailsTheMpeg4Export) {
    const std::string red = frame("a/0001.jpg", solidJpeg(160, 256, kRed));
    for (int code : {0, 1}) {
        SCOPED_TRACE(code);
        auto rec = makeRecorder(true);
        EXPECT_EQ(rec->recordingTransform(), 0) << "frames as they are unless set";
        EXPECT_EQ(rec->recordingAspectRatio(), 0);
        rec->setRecordingTransform(code);
        record(*rec, std::vector<std::string>(10, red), 1.0);
        exportOnWorker(*rec);
        EXPECT_EQ(rec->videoConvertStatus(),
                  code == 0 ? AnimRecording::kVideoConvertFinished : AnimRecording::kVideoConvertFailed);
        EXPECT_EQ(fs::exists(rec->videoRecordingPath()), code == 0);
        if (code != 0) { EXPECT_TRUE(exportFolderIsEmpty()) << "a refused code leaves nothing behind"; }
    }
}

// The cancel comes from inside a frame's load, on the thread that exports, so the point at which
// it arrives is the same in every run and does not depend on timing.
TEST_F(ExportTest, ACancelAfterFrame20StopsBetweenFramesAndLeavesNoFile) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> bases = alternatingFrames("f", 30);
        auto rec = makeRecorder(c.mpeg4);
        rec->setVideoEndingFrame(bases[0]);
        record(*rec, bases, 3.0);
        {
            // Loads made before the export must not count towards the limit checked at the end.
            // The lock is needed because the list is also filled from the exporting thread.
            std::lock_guard<std::mutex> lock(loadsMutex);
            loads.clear();
        }
        onLoad = [&](const std::string& path) {
            // The load of frame 21 has already begun when the cancel is set and may still
            // complete. What must not follow is frame 22.
            if (path == bases[21]) rec->setCancelVideoConversion(true);  // frame 20 is written
        };
        exportOnWorker(*rec);
        onLoad = nullptr;
        EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFailed);
        EXPECT_FALSE(rec->isVideoProcessed());
        EXPECT_FALSE(fs::exists(rec->videoRecordingPath()));
        EXPECT_TRUE(exportFolderIsEmpty()) << "neither the video nor the WAV stays";
        std::lock_guard<std::mutex> lock(loadsMutex);
        // Frames 0 to 21 make 22 loads. The check is an upper bound, so an export that loads fewer
        // pictures passes as well.
        EXPECT_LE(loads.size(), 22u) << "no frame after the cancel is rendered";
    }
}

// An export cut off midway (the process killed, or the app ending while a
// share's conversion runs) leaves nothing under the video's name, which a
// share or a later start takes for a whole video; the next export of the
// recording writes it whole and leaves nothing else behind.
// A call made on the main loop while an export runs on a worker (held at
// its first frame's load) starts none and is not answered while it runs: its answer
// comes on the main loop once that export is over, with its outcome.
TEST_F(ExportTest, ACallWhileAnExportRunsIsAnsweredOnTheMainLoopOnceItIsOver) {
    struct Case {
        const char* name;
        bool cancelled;  // the running export, while it is held
        int outcome;
    };
    const Case cases[] = {
        {"the running export ends whole", false, AnimRecording::kVideoConvertFinished},
        {"the running export is cancelled", true, AnimRecording::kVideoConvertFailed},
    };
    auto& loop = foundation::RunLoop::main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> bases = alternatingFrames("f", 10);
        auto rec = makeRecorder(true);
        record(*rec, bases, 1.0);
        // The mutex guards held, letGo and returned, which the main thread and the worker share.
        // One condition variable serves both directions: the worker reports that it is held, and
        // the main thread lets it go.
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool letGo = false;
        onLoad = [&](const std::string&) {
            std::unique_lock<std::mutex> lock(mutex);
            // held is never set back, so later loads pass straight through and only the first one
            // blocks.
            if (held) return;  // the first load only
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return letGo; });
        };
        // This covers an export that ends without loading a frame. The main thread would otherwise
        // wait for ever for a load that never comes.
        bool returned = false;
        std::thread worker([&] {
            rec->writeFilesForVideoEncoding({});
            std::lock_guard<std::mutex> lock(mutex);
            returned = true;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held || returned; });
        }
        // A failing ASSERT returns from the test, and destroying a std::thread that is still
        // joinable ends the program. The worker is therefore joined first; it has already returned
        // in this case, so the join does not block.
        if (!held) worker.join();
        ASSERT_TRUE(held) << "the export loaded a frame";
        std::optional<int> answer;
        bool answeredOnTheLoop = false;
        // The worker is blocked inside its export at this point, so this second call surely meets
        // a running one.
        rec->writeFilesForVideoEncoding({}, [&] {
            answer = rec->videoConvertStatus();
            answeredOnTheLoop = loop.isLoopThread();
        });
        // Running the loop gives an answer posted too early the chance to arrive. Without this the
        // next check would pass merely because the loop had not run.
        loop.runUntilIdle();
        EXPECT_FALSE(answer.has_value()) << "answered while the export runs";
        // The cancel is set before the worker is let go, so the held export finds it when it goes
        // on and cannot finish first.
        if (c.cancelled) rec->setCancelVideoConversion(true);
        {
            std::lock_guard<std::mutex> lock(mutex);
            letGo = true;
        }
        changed.notify_all();
        worker.join();
        onLoad = nullptr;
        // The main loop does not run during the join, so an answer posted there by the worker is
        // delivered only now.
        loop.runUntilIdle();
        ASSERT_TRUE(answer.has_value()) << "answered once the export is over";
        EXPECT_EQ(*answer, c.outcome);
        EXPECT_TRUE(answeredOnTheLoop);
        // The next round exports under the same names and should not start with this round's
        // files.
        rec->deleteFilesForVideoEncoding();
    }
}

// The parent and the child both run this body. The parent goes through both formats and starts a
// child for each; the child skips to its own format, makes the same recording and dies in the
// export. The parent then exports the recording itself in the same folders, to show that what the
// child left does not get in the way.
TEST_F(ExportTest, AnExportCutOffLeavesNoVideoUnderItsName) {
    // The child process records the same and is killed in its export.
    const auto part = zbtest::childPart();
    for (const auto& c : kFormats) {
        if (part && *part != c.name) continue;
        SCOPED_TRACE(c.name);
        const std::vector<std::string> bases = alternatingFrames("cut", 30);
        auto rec = makeRecorder(c.mpeg4);
        rec->setVideoEndingFrame(bases[0]);
        record(*rec, bases, 3.0);

        if (part) {
            // Killed while frame 21 is rendered: 21 frames are written. (Its
            // own frame files go first: nothing removes them after the kill.)
            onLoad = [&](const std::string& path) {
                if (path != bases[21]) return;
                std::error_code ec;
                fs::remove_all(frames.path(), ec);
                ::kill(::getpid(), SIGKILL);
            };
            // The child exports on its own thread and is not expected to come back. If it did, it
            // would end normally and the parent's check for the signal would fail.
            rec->writeFilesForVideoEncoding({});
            return;
        }
        // A negative result names the signal that ended the child. An ordinary exit, even a
        // failing one, would mean that the export was not cut off.
        ASSERT_EQ(zbtest::runChild(c.name), -SIGKILL) << "the export was cut off";
        EXPECT_FALSE(fs::exists(rec->videoRecordingPath())) << "no broken video under its name";

        exportOnWorker(*rec);
        ASSERT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
        // The MPEG-4 export also leaves its WAV in the folder, while the AVI carries its sound
        // inside and stands alone. Both lists are sorted because a folder is listed in no fixed
        // order.
        std::vector<std::string> expected{rec->videoRecordingPath().filename().string()};
        if (c.mpeg4) expected.push_back(AnimRecording::kAudioFileName);
        auto listed = folderListing(AnimRecording::documentsPathAR());
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        rec->deleteFilesForVideoEncoding();
    }
}

// A file-size limit (its signal ignored) stands in for a full disk, in a
// child process so that the limit ends with it.
TEST_F(ExportTest, AWriteFailureFailsTheExportAndLeavesNoFile) {
    struct Case {
        const char* name;
        bool mpeg4;
        bool noisy;          // frames that compress badly: the MP4 outgrows the WAV
        rlim_t extraBytes;   // the limit above the WAV's size (MPEG-4) or the limit (AVI)
    };
    // 30 frames of 4410 samples at two bytes each, and a header of 44 bytes, make 264644 bytes.
    const std::size_t wavBytes = 30 * 4410 * 2 + 44;
    const Case cases[] = {
        {"AVI", false, false, 64 * 1024},
        {"WAV of the MPEG-4 export", true, false, 0},
        {"MPEG-4 file", true, true, 16 * 1024},
    };
    // The limit is set in a child process, so that it ends with it.
    const auto part = zbtest::childPart();
    for (const auto& c : cases) {
        if (part && *part != c.name) continue;
        SCOPED_TRACE(c.name);
        std::vector<std::string> bases;
        // The first three letters of the case's name (AVI, WAV, MPE) give each case a frame folder
        // of its own. The seed differs from frame to frame, so the noisy pictures do not repeat.
        for (int i = 0; i < 20; ++i)
            bases.push_back(frame(std::string(c.name).substr(0, 3) + "/" + std::to_string(100 + i) + ".jpg",
                                  c.noisy ? noiseJpeg(160, 256, static_cast<unsigned>(i))
                                          : solidJpeg(160, 256, kRed)));
        auto rec = makeRecorder(c.mpeg4);
        rec->setVideoEndingFrame(bases[1]);
        record(*rec, bases, 2.0);
        // The limit decides which file fails. The AVI gets 65536 bytes in all. Half the WAV's
        // size, 132322, stops the WAV itself. The WAV's size and 16384 more, 281028, lets the WAV
        // through and stops the larger MPEG-4 file.
        const rlim_t limit = c.mpeg4 ? (c.extraBytes ? wavBytes + c.extraBytes : wavBytes / 2) : c.extraBytes;

        if (part) {
            // By default this signal ends the process at the first write past the limit. Ignored,
            // it lets the write fail with an error that the export can handle, as a full disk
            // would.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
            rec->writeFilesForVideoEncoding({});
            // The WAV is looked for in both folders, because it may fail while still in the
            // working folder or after being placed.
            const bool wavWritten = fs::exists(AnimRecording::documentsPathAR(AnimRecording::kAudioFileName)) ||
                                    fs::exists(AnimRecording::workingPathAR(AnimRecording::kAudioFileName));
            // The conditions are joined in one check whose failure makes the child exit with a
            // status other than 0, which is what the parent sees.
            EXPECT_TRUE(rec->videoConvertStatus() == AnimRecording::kVideoConvertFailed && !rec->isVideoProcessed() &&
                        !fs::exists(rec->videoRecordingPath()) && exportFolderIsEmpty() && !wavWritten);
            return;
        }
        EXPECT_EQ(zbtest::runChild(c.name), 0) << "status 3, no video and nothing in the export folder";
    }
}

// Progress reaches the receiver and the app on the main thread while that
// thread waits for the export (no deadlock); a second call after success
// changes nothing.
TEST_F(ExportTest, ProgressIsPostedToTheMainThreadAndASecondCallChangesNothing) {
    // The counts build on each other: one receiver and one pair of observers serve three exports,
    // so every later number includes the values of the earlier ones.
    const std::string red = frame("a/0001.jpg", solidJpeg(160, 256, kRed));
    const std::string card = frame("video_ending/0001.jpg", solidJpeg(160, 256, kBlue));
    auto rec = makeRecorder(true);
    rec->setVideoEndingFrame(card);
    record(*rec, std::vector<std::string>(20, red), 2.0);  // 30 frames
    ASSERT_EQ(rec->imagePaths().size(), 30u);

    auto& center = foundation::NotificationCenter::defaultCenter();
    int starts = 0;
    std::vector<float> notified;
    auto startToken = center.addObserver(AnimRecording::kConvertVideoStart, nullptr,
                                         [&](const foundation::Notification&) { ++starts; });
    auto progressToken = center.addObserver(AnimRecording::kConvertVideoProgress, nullptr,
                                            [&](const foundation::Notification& n) {
                                                notified.push_back(n.userInfo[AnimRecording::kConvertVideoProgressVal].get<float>());
                                            });
    auto receiver = std::make_shared<ProgressLog>();
    exportOnWorker(*rec, receiver);
    ASSERT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
    EXPECT_EQ(starts, 1);
    // The 60 are 30 recorded frames and 30 of end card, which is 3 s at ten frames a second.
    ASSERT_EQ(receiver->values.size(), 1u + 60u) << "0, then every encoded frame with the end card";
    EXPECT_EQ(receiver->values[0], 0.0f);
    EXPECT_FLOAT_EQ(receiver->values[1], 0.1f);
    // Progress starts at 0.1 and spreads the other 0.9 over the 30 recorded frames. The thirtieth
    // frame gives 0.1 + 0.9 * 29 / 30 = 0.97, so the end card's frames are the ones that bring it
    // to 1.
    EXPECT_FLOAT_EQ(receiver->values[30], 0.1f + 0.9f * 29 / 30);
    EXPECT_EQ(receiver->values.back(), 1.0f) << "reaches 1 during the end card";
    EXPECT_TRUE(std::is_sorted(receiver->values.begin(), receiver->values.end()));
    EXPECT_EQ(notified, receiver->values);

    // The WAV holds exactly the recording's samples.
    auto read = audio::readWav(AnimRecording::documentsPathAR(AnimRecording::kAudioFileName));
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const audio::WavData& wav = *read;
    EXPECT_EQ(wav.format, (audio::WavFormat{44100, 1, 16, false}));
    const auto samples = rec->recordedAudio();
    ASSERT_EQ(wav.samples.size(), samples.size());
    ASSERT_EQ(samples.size(), 30u * 4410);
    // A step of 1001 compares 133 of the 132300 samples, spread over the whole recording, without
    // a check for each one.
    for (std::size_t i = 0; i < samples.size(); i += 1001) EXPECT_EQ(audio::floatToInt16(wav.samples[i]), samples[i]);

    // Time and size are taken before the second call, so that a file written again would show even
    // if the status stayed the same.
    const auto written = fs::last_write_time(rec->videoRecordingPath());
    const auto size = fs::file_size(rec->videoRecordingPath());
    exportOnWorker(*rec, receiver);
    EXPECT_EQ(starts, 2) << "every call announces itself";
    EXPECT_EQ(receiver->values.size(), 61u);
    EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
    EXPECT_EQ(fs::last_write_time(rec->videoRecordingPath()), written);
    EXPECT_EQ(fs::file_size(rec->videoRecordingPath()), size);

    // A new recording exports again, replacing the files.
    rec->reInitForNewRecording();
    record(*rec, std::vector<std::string>(10, red), 1.0);
    EXPECT_FALSE(rec->isVideoProcessed());
    exportOnWorker(*rec, receiver);
    EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
    // A stop at 1.0 s builds 20 frames, as one at 2.0 s built 30. With 30 of end card that makes
    // 50, and one leading 0. The end card set before reInitForNewRecording() is still in use.
    EXPECT_EQ(receiver->values.size(), 61u + 1u + 50u);
}

// Looks at the finished files with the ffmpeg tools, so the judgement does not rest on the
// project's own readers. A skip in SetUp() keeps the test body from running where the tools are
// absent.
class ExportProbeTest : public ExportTest {
protected:
    void SetUp() override {
        if (!haveTool("ffprobe") || !haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    }
    static void expectCleanDecode(const fs::path& file) {
        // The null output decodes everything and keeps nothing. ffmpeg can report broken data and
        // still exit with 0, so its error text is caught through 2>&1 and has to be empty as well.
        const auto r = runCommand("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "") << "decoding reports errors";
    }
};

TEST_F(ExportProbeTest, TheMpeg4FileIsConstrainedBaseline30At10FpsWithTheEndCardAndTheWholeAudio) {
    const std::string red = frame("a/0001.jpg", solidJpeg(160, 256, kRed));
    const std::string blue = frame("a/0002.jpg", solidJpeg(160, 256, kBlue));
    const std::string card = frame("video_ending/0001.jpg", solidJpeg(160, 256, kGreen));
    auto rec = makeRecorder(true);
    rec->setVideoEndingFrame(card);
    std::vector<std::string> bases;
    // Two red frames alternate with two blue ones, so the encoder has both repeated and changed
    // pictures to code.
    for (int i = 0; i < 23; ++i) bases.push_back(i % 4 < 2 ? red : blue);
    record(*rec, bases, 2.3);  // 30 frames, 3.0 s of audio
    exportOnWorker(*rec);
    ASSERT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
    const auto path = rec->videoRecordingPath();
    EXPECT_EQ(path.filename(), "AR_Video.mp4");

    const auto info = ffprobe(path);
    ASSERT_TRUE(info.is_object());
    ASSERT_EQ(info["streams"].size(), 2u);
    nlohmann::json video, audio;
    // The streams are sorted by type, so the test does not depend on which of the two comes first
    // in the file.
    for (const auto& s : info["streams"]) (s["codec_type"] == "video" ? video : audio) = s;
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["profile"], "Constrained Baseline");
    EXPECT_EQ(video["level"], 30);
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 512);
    EXPECT_EQ(video["r_frame_rate"], "10/1");
    // ffprobe writes some numbers as JSON strings, such as this count, the durations and the
    // sample rate, and others as plain numbers, such as the width. The expected values have to
    // match in type too.
    EXPECT_EQ(video["nb_frames"], "60") << "30 recorded frames and 3 s of end card";
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), 6.0, 1e-6);
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], 1);
    // AAC codes sound in blocks of 1024 samples, about 0.023 s at 44100 Hz, so the length can miss
    // 3 s by part of a block. The video has no such rounding and is held to a much closer limit.
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 3.0, 0.03) << "the whole recording's audio";

    // Header first; audio and video interleaved in the file.
    const std::string bytes = zbtest::readFile(path);
    // With the header in front, a player can start before it has the whole file.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    // Each output line holds a stream's index and the packet's byte position: "1,5000" would be a
    // packet of stream 1 at byte 5000. Lines without a comma are passed over.
    const auto packets = runCommand("ffprobe -v error -show_entries packet=stream_index,pos -of csv=p=0 '" +
                                    path.string() + "'");
    ASSERT_EQ(packets.status, 0);
    std::vector<long> videoPos, audioPos;
    std::istringstream lines(packets.output);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        const int stream = std::stoi(line.substr(0, comma));
        const long pos = std::stol(line.substr(comma + 1));
        (info["streams"][stream]["codec_type"] == "video" ? videoPos : audioPos).push_back(pos);
    }
    ASSERT_EQ(videoPos.size(), 60u);
    ASSERT_FALSE(audioPos.empty());
    // At ten frames a second, index 20 is the first picture of the third second. A file with all
    // its video first and its sound after would fail here.
    EXPECT_LT(audioPos.front(), videoPos[20]) << "the first second's audio lies before the third second's video";
    expectCleanDecode(path);
}

// No end card is set here. The format keeps every picture as a JPEG and the sound as uncompressed
// 16-bit samples, at the smaller AVI frame size.
TEST_F(ExportProbeTest, TheAviFileIsMotionJpegWith16BitPcm) {
    const std::string red = frame("a/0001.jpg", solidJpeg(160, 256, kRed));
    auto rec = makeRecorder(false);
    record(*rec, std::vector<std::string>(20, red), 2.0);
    exportOnWorker(*rec);
    ASSERT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFinished);
    const auto info = ffprobe(rec->videoRecordingPath());
    ASSERT_TRUE(info.is_object());
    ASSERT_EQ(info["streams"].size(), 2u);
    nlohmann::json video, audio;
    for (const auto& s : info["streams"]) (s["codec_type"] == "video" ? video : audio) = s;
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], 240);
    EXPECT_EQ(video["height"], 360);
    EXPECT_EQ(video["r_frame_rate"], "10/1");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], 1);
    EXPECT_EQ(audio["bits_per_sample"], 16);
    expectCleanDecode(rec->videoRecordingPath());
}

// The frame size follows the device profile selected at the time of the call, so select() has to
// come first. The selection is shared by the process, and the last case's profile stays selected
// afterwards.
TEST(ExportFrameSize, PerDeviceFamilyAndFormat) {
    struct Case {
        const char* device;
        // Both sides of each MPEG-4 size below are multiples of 16, the side of an H.264
        // macroblock. The AVI sizes are not bound to that: 270 by 360, for example.
        AnimRecordingFrames::PixelSize mpeg4;
        AnimRecordingFrames::PixelSize avi;
    };
    const Case cases[] = {
        {"ipad", {480, 640}, {270, 360}},
        {"iphone-retina", {320, 512}, {240, 360}},
        {"iphone-low", {320, 480}, {240, 360}},
    };
    for (const auto& c : cases) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        EXPECT_EQ(AnimRecordingExport::frameSize(true), c.mpeg4) << c.device;
        EXPECT_EQ(AnimRecordingExport::frameSize(false), c.avi) << c.device;
    }
}

}  // namespace
