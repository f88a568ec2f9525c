/*
 * Drives the recorder with a clock the tests set by hand, so times, frame numbers and sample
 * positions can be worked out exactly. A recording runs from startRecording() through images and
 * audio to markRecordingStop() and stopRecording(), which builds the replay's frames at 10 per
 * second and cuts the 44100 Hz audio to the same length, 4410 samples a frame. Pauses and
 * listening shift the recorder's own clock, on which both tracks depend. The last tests add real
 * threads to check that the audio side does not wait for the recorder's lock.
 * reInitForNewRecording() makes the same object ready again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

namespace {

constexpr double kT0 = 1700000000.0;

// Moves the shared clock to a moment counted from kT0. No real time passes, so a recording of many
// seconds takes none in the test.
void at(double seconds) {
    foundation::Clock::setNow(kT0 + seconds);
}

// Neighbouring samples differ, so a shift by even one sample shows up. The values wrap at 30000 to
// stay within 16 bits.
std::vector<std::int16_t> ramp(int first, int count) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((first + i) % 30000);
    return v;
}

std::vector<std::int16_t> readAll(const AnimRecording& rec) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(rec.currentAudioFrame()));
    // Skipped for an empty recording, where the vector has no element to write to.
    if (!out.empty()) rec.readAudioFromBuffer(out.data(), 0, static_cast<int>(out.size()));
    return out;
}

// What the layers above the recorder answer, set by a test.
class TestEnvironment : public AnimRecording::Environment {
public:
    // By default the device can write video and no app id or start image is set.
    bool encoding = true;
    std::string appId;
    std::string startImage;
    bool deviceSupportsVideoEncoding() const override { return encoding; }
    std::string currentAppID() const override { return appId; }
    std::string animationStartImagePath() const override { return startImage; }
};

// Replaces the environment in the current context. A test that needs other limits must call this
// before it builds its recorder, because they are fixed at construction.
std::shared_ptr<TestEnvironment> installEnvironment() {
    auto env = std::make_shared<TestEnvironment>();
    foundation::Context::current().provide<AnimRecording::Environment>(env);
    return env;
}

class AnimRecordingTest : public ::testing::Test {
protected:
    void SetUp() override { at(0); }
    AnimRecording rec;
};

// The app id matters only without the video writer: it lowers the limit from 30 to 20 seconds. The
// countdown starts 9 seconds before the limit, and the buffer holds 11 seconds more than it. A
// limit of 45 thus gives 56 * 44100 = 2469600 samples.
TEST(AnimRecordingCreation, LimitsAndCapacityFollowTheVideoWriterAndTheAppId) {
    struct Case {
        bool encoding;
        const char* appId;
        int limit;
        int countdown;
    };
    const Case cases[] = {
        {true, "", 45, 36},
        {true, "YulebeardSprocket", 45, 36},
        {false, "", 30, 21},
        {false, "YulebeardSprocket", 20, 11},
    };
    for (const auto& c : cases) {
        auto env = installEnvironment();
        env->encoding = c.encoding;
        env->appId = c.appId;
        AnimRecording rec;
        EXPECT_EQ(rec.isFFmpegVideo(), c.encoding);
        EXPECT_EQ(maxRecordingSeconds().load(), c.limit) << c.appId;
        EXPECT_EQ(countdownStartSeconds().load(), c.countdown);
        EXPECT_EQ(rec.numberOfFramesMax(), (c.limit + 11) * 44100);
    }
}

TEST(AnimRecordingCreation, ClearsTheExportFrameCache) {
    const auto cache = AnimRecording::layersPathAR();
    EXPECT_EQ(cache.filename(), "kxarl");
    // The folder is filled first, so its removal has to cope with content and not just with an
    // empty folder.
    zbtest::writeFile(cache / "f1.jpg", "x");
    AnimRecording rec;
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(AnimRecordingShared, CreatedOnceAndKeptAliveByItsUsersAfterRelease) {
    auto a = AnimRecording::sharedRecording();
    EXPECT_EQ(a, AnimRecording::sharedRecording());
    // The release only drops the recorder's own reference. The test still holds the old object, so
    // the next request has to create a second one and both exist side by side.
    AnimRecording::releaseSharedRecording();
    auto b = AnimRecording::sharedRecording();
    EXPECT_NE(a, b);
    a->startRecording();  // the released one still works for whoever holds it
    EXPECT_TRUE(a->isRecording());
    EXPECT_FALSE(b->isRecording());
}

TEST_F(AnimRecordingTest, StopBuildsWholeSecondsOfFramesAndCutsTheAudioToMatch) {
    struct Case {
        double seconds;
        std::size_t frames;
    };
    // Lengths are whole seconds at 10 frames each, with room added after the stop: 2.0 s gives 30
    // frames. The step to the next second comes between 2.3 and 2.4 s, not at the half, and even
    // an empty recording gets one second.
    const Case cases[] = {{0.0, 10}, {2.0, 30}, {2.3, 30}, {2.4, 40}, {4.99, 60}};
    for (const auto& c : cases) {
        at(0);
        rec.reInitForNewRecording();
        rec.startRecording();
        rec.addImage(std::string("rest.jpg"));
        // Six seconds of sound are exactly the 60 frames of the longest case, so no case runs out
        // of samples and any zero found later was put there by the stop.
        auto sound = ramp(1, 44100 * 6);
        rec.addAudio(sound.data(), static_cast<int>(sound.size()));
        at(c.seconds);
        rec.markRecordingStop();
        rec.stopRecording();
        EXPECT_FALSE(rec.isRecording());
        EXPECT_TRUE(rec.isAnimationReplay());
        const auto frames = rec.imagePaths();
        EXPECT_EQ(frames.size(), c.frames) << c.seconds;
        EXPECT_EQ(rec.currentAudioFrame(), static_cast<int>(c.frames) * 4410) << c.seconds;
        for (const auto& f : frames) EXPECT_EQ(f.baseImagePath, "rest.jpg");
        // Audio past the recording clock was cleared, the rest kept.
        const auto audio = readAll(rec);
        // For 2.0 s the replay has 132300 samples. The first 88200 are sound and the last 44100
        // must be silence, although sound had been stored there.
        const auto kept = static_cast<std::size_t>(std::trunc(c.seconds * 44100));
        // Every 997th sample is compared, which spreads the checks over the whole track without
        // testing each one.
        for (std::size_t i = 0; i < audio.size(); i += 997)
            EXPECT_EQ(audio[i], i < kept ? sound[i] : 0) << c.seconds << " @" << i;
    }
}

TEST_F(AnimRecordingTest, ARecordingWithoutFramesShowsTheRestFrame) {
    // Installed after the fixture built its recorder, so the path has to be looked up when it is
    // needed and not kept from construction.
    installEnvironment()->startImage = "Animations/start/0001.jpg";
    rec.startRecording();
    at(1.0);
    rec.stopRecording();
    const auto frames = rec.imagePaths();
    ASSERT_EQ(frames.size(), 20u);
    for (const auto& f : frames) EXPECT_EQ(f.baseImagePath, "Animations/start/0001.jpg");
}

TEST_F(AnimRecordingTest, StartingHalfASecondIntoASoundKeepsTheRestOfIt) {
    auto sound = ramp(0, 44100);
    rec.addAudio(sound.data(), 44100);  // before recording: the sound heard so far
    // Half a second is 22050 samples, which have already been heard. The recording begins with the
    // sample after them, so sound and picture start together.
    at(0.5);
    rec.startRecording();
    ASSERT_EQ(rec.currentAudioFrame(), 44100 - 22050);
    const auto audio = readAll(rec);
    EXPECT_EQ(audio.front(), sound[22050]);
    EXPECT_EQ(audio.back(), sound.back());
}

// 1000 samples last about 0.023 s, so after half a second the sound is long over and none of it
// belongs in the recording.
TEST_F(AnimRecordingTest, PreRecordingSoundRules) {
    auto sound = ramp(7, 1000);
    // The sound started longer ago than it lasted: nothing is kept.
    rec.addAudio(sound.data(), 1000);
    at(0.5);
    rec.startRecording();
    EXPECT_EQ(rec.currentAudioFrame(), 0);
    rec.stopRecording();
    // A stopped recorder takes no audio, so it has to be made ready again before the next
    // pre-recording sound.
    rec.reInitForNewRecording();

    // The player starting a new sound restarts the pre-recording storage.
    at(10);
    rec.addAudio(sound.data(), 1000);
    rec.clearAudioBufferFromRecordingTime(false);
    EXPECT_EQ(rec.currentAudioFrame(), 0);

    // Keeping the full pre-recording sound moves the clock back to its start.
    rec.setAddFullPreRecordingSound(true);
    // The sound starts at 20 s and the recording at 20.5 s. To keep all 1000 samples, the start
    // time goes back to 20, and the recording is already 0.5 s long when it begins.
    at(20);
    rec.addAudio(sound.data(), 1000);
    at(20.5);
    rec.startRecording();
    EXPECT_EQ(rec.currentAudioFrame(), 1000);
    EXPECT_DOUBLE_EQ(rec.startTime(), kT0 + 20);
    EXPECT_NEAR(rec.recordingTime(), 0.5, 1e-6);
}

// Before the start only the latest base frame is remembered, so there is a picture from time 0 on.
// Overlays shown earlier are not taken over.
TEST_F(AnimRecordingTest, FramesOutsideARunningRecordingAreNotRecordedButTheLastBaseFrameOpensIt) {
    rec.addImage(std::string("a.jpg"));
    rec.addImage(std::string("b.jpg"));
    rec.addImage(std::nullopt);  // ignored
    rec.addImage(std::string("overlay.png"), 3, AnimPoint{1, 2}, 1.0f);
    rec.startRecording();
    auto base = rec.getAnimationLayer(0, false);
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].imagePath, "b.jpg");
    EXPECT_NEAR(base[0].time, 0.0, 1e-6);
    EXPECT_EQ(rec.getLayersKeys(), (std::vector<std::string>{"0"}));

    rec.setRecordingPaused(true);
    // Half a second passes while paused. The image after the pause is still stamped 0, and the one
    // added during it is not recorded at all.
    at(0.5);
    rec.addImage(std::string("paused.jpg"));
    EXPECT_EQ(rec.getAnimationLayer(0, false).size(), 1u);
    rec.setRecordingPaused(false);
    rec.addImage(std::string("c.jpg"));
    base = rec.getAnimationLayer(0, false);
    ASSERT_EQ(base.size(), 2u);
    EXPECT_NEAR(base[1].time, 0.0, 1e-6) << "the pause is cut from the clock";
}

// Follows two overlays through stamping, ordering and removal: "ov.png" on layer 10 and "ov2.png"
// on layer 2.
TEST_F(AnimRecordingTest, OverlayEntriesAndLayerOrder) {
    rec.startRecording();
    at(0.37);
    rec.addImage(std::string("base1.jpg"), -0.05);  // at 0.32
    at(0.8);
    // The clock is at 0.8, but NaN ties the overlay to the base frame at 0.32, so it appears from
    // frame 3 on. The other overlay keeps its own time and appears at frame 8.
    rec.addImage(std::string("ov.png"), 10, AnimPoint{5, 6}, 0.5f, std::numeric_limits<double>::quiet_NaN(),
                 AnimSize{20, 30});
    rec.addImage(std::string("ov2.png"), 2, AnimPoint{}, 1.0f);
    // The keys are strings but are ordered as numbers; sorted as text, "10" would come before "2".
    EXPECT_EQ(rec.getLayersKeys(), (std::vector<std::string>{"0", "2", "10"}));
    const auto ov = rec.getAnimationLayer(10, false);
    ASSERT_EQ(ov.size(), 1u);
    EXPECT_NEAR(ov[0].time, 0.32, 1e-6) << "NaN correction takes the last base frame's time";
    EXPECT_TRUE(ov[0].hasSize());
    EXPECT_EQ(ov[0].layerIndexKey(), "10");

    at(1.25);
    // Called at 1.25 s, which is frame 12. Frame 11 still shows the overlays.
    rec.removeSublayersAtTheEnd();
    at(1.5);
    rec.stopRecording();
    const auto frames = rec.imagePaths();
    ASSERT_EQ(frames.size(), 30u);  // 1.5 s
    // Frames 0-2 take the first base entry; overlays appear from their frame.
    EXPECT_EQ(frames[0].baseImagePath, "base1.jpg");
    EXPECT_TRUE(frames[2].layeredImages.empty());
    ASSERT_EQ(frames[8].layeredImages.size(), 2u);
    EXPECT_EQ(frames[8].layeredImages[0].imagePath, "ov2.png");  // layer 2 before layer 10
    EXPECT_EQ(frames[8].layeredImages[1].imagePath, "ov.png");
    EXPECT_TRUE(frames[8].hasLayers());
    EXPECT_TRUE(frames[11].hasLayers());
    EXPECT_FALSE(frames[12].hasLayers()) << "removed from the frame it was called at";
    // The entries stay in the list after the removal, so code that draws a frame has to ask
    // hasLayers() and not count them.
    EXPECT_EQ(frames[12].layeredImages.size(), 2u);
}

// Listening lasts from 1.0 to 4.0 s and is cut out of the clock. What happens at 5.0 s is
// therefore at 2.0 s of the recording, and the frame added right after listening follows the last
// idle frame directly.
TEST_F(AnimRecordingTest, AListeningPauseMovesLaterFramesEarlier) {
    rec.startRecording();
    for (int i = 0; i < 10; ++i) {
        at(i * 0.1);
        rec.addImage("idle" + std::to_string(i) + ".jpg");
    }
    at(1.0);
    rec.markListeningStart();
    EXPECT_EQ(rec.startListeningAudioFrame(), 44100);
    at(4.0);
    rec.markListeningStop();
    // If the second stop counted, the pause would be taken off the clock twice.
    rec.markListeningStop();  // a second stop changes nothing
    EXPECT_NEAR(rec.recordingTime(), 1.0, 1e-6);
    EXPECT_NEAR(rec.listeningLeftOut(), 3.0, 1e-6) << "what the summary says was left out";
    rec.addImage(std::string("talk.jpg"));
    EXPECT_NEAR(rec.getAnimationLayer(0, false).back().time, 1.0, 1e-6);
    at(5.0);
    rec.stopRecording();
    const auto frames = rec.imagePaths();
    ASSERT_EQ(frames.size(), 30u);  // 2.0 s recorded
    EXPECT_EQ(frames[9].baseImagePath, "idle9.jpg");
    // Stamped 1.0 on the shortened clock, which is frame 10, although it was added at 4.0 s.
    EXPECT_EQ(frames[10].baseImagePath, "talk.jpg");
}

TEST_F(AnimRecordingTest, UnlinkedLayersKeepRunningThroughListeningWhenAsked) {
    // With this set, layers from index 1000 up keep the running time through listening, while
    // lower ones follow the base layer. After listening from 1.0 to 3.0 s, layer 1000 is stamped
    // 3.0 and layer 5 is stamped 1.0.
    rec.setFfLayersTimeStampsWhenListening(true);
    rec.startRecording();
    rec.addImage(std::string("far.png"), 1000, AnimPoint{}, 1.0f);
    rec.addImage(std::string("near.png"), 5, AnimPoint{}, 1.0f);
    at(1.0);
    rec.markListeningStart();
    at(3.0);
    rec.markListeningStop();
    rec.addImage(std::string("far2.png"), 1000, AnimPoint{}, 1.0f);
    rec.addImage(std::string("near2.png"), 5, AnimPoint{}, 1.0f);
    EXPECT_NEAR(rec.getAnimationLayer(1000, false).back().time, 3.0, 1e-6);
    EXPECT_NEAR(rec.getAnimationLayer(5, false).back().time, 1.0, 1e-6);
    EXPECT_TRUE(AnimRecording::isLayerLinkedToBaseLayer(999));
    EXPECT_FALSE(AnimRecording::isLayerLinkedToBaseLayer(1000));
}

TEST_F(AnimRecordingTest, AStoppedRecordingTakesNoAudioUntilReInit) {
    rec.startRecording();
    auto s = ramp(1, 100);
    EXPECT_EQ(rec.addAudio(s.data(), 100), 100);
    at(1.0);
    // The mark alone already closes the audio, before stopRecording() has built anything. A player
    // still running in between can't add sound past the end.
    rec.markRecordingStop();
    EXPECT_EQ(rec.addAudio(s.data(), 100), 0);
    rec.stopRecording();
    const auto before = readAll(rec);
    EXPECT_EQ(rec.addAudio(s.data(), 100), 0);
    // The player makes this call whenever a sound starts, also during a replay, and it must not
    // zero the recording being replayed.
    rec.clearAudioBufferFromRecordingTime(false);  // a sound starting during replay
    EXPECT_EQ(readAll(rec), before);
    rec.reInitForNewRecording();
    EXPECT_EQ(rec.addAudio(s.data(), 100), 100);
}

TEST_F(AnimRecordingTest, ReadAudioFromBufferNeverReadsPastTheRecordedLength) {
    rec.startRecording();
    auto s = ramp(1, 1000);
    rec.addAudio(s.data(), 1000);
    std::vector<std::int16_t> out(600, -1);
    EXPECT_EQ(rec.readAudioFromBuffer(out.data(), 0, 600), 600);
    EXPECT_EQ(out[599], s[599]);
    // Only 400 of the 600 samples asked for are left after position 600. The result is the number
    // copied, and the rest of the caller's buffer is not filled with sound.
    EXPECT_EQ(rec.readAudioFromBuffer(out.data(), 600, 600), 400);
    EXPECT_EQ(out[0], s[600]);
    EXPECT_EQ(rec.readAudioFromBuffer(out.data(), 1000, 600), 0);
    EXPECT_EQ(rec.readAudioFromBuffer(out.data(), 5000, 600), 0);
    EXPECT_EQ(rec.readAudioFromBuffer(out.data(), 0, 0), 0);
}

// The player buffers ahead of what is heard. When a sound is cut short, the write position has to
// return to the clock, or the next sound would be stored too late.
TEST_F(AnimRecordingTest, PlayerStartRealignsTheAudioToTheRecordingClock) {
    rec.startRecording();
    at(1.0);
    rec.clearAudioBufferFromRecordingTime(false);  // a sound starts at 1.0 s
    EXPECT_EQ(rec.currentAudioFrame(), 44100);
    auto ahead = ramp(1, 6144);  // three buffers primed ahead of the clock
    rec.addAudio(ahead.data(), 6144);
    at(1.05);
    rec.clearAudioBufferFromRecordingTime(false);  // cut short: the next sound starts
    // Worked out through kT0 as the clock is. Doubles of that size lie about 2.4e-7 s apart, some
    // 0.01 of a sample, which can push trunc() to one below the plain 1.05 * 44100 = 46305.
    const int pos = static_cast<int>(std::trunc(((kT0 + 1.05) - kT0) * 44100));
    EXPECT_EQ(rec.currentAudioFrame(), pos);
    std::vector<std::int16_t> kept(6144);
    // Reading ends at the write position, so of the 6144 samples only those up to the cut come
    // back, about 2205.
    ASSERT_EQ(rec.readAudioFromBuffer(kept.data(), 44100, 6144), pos - 44100);
    EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + (pos - 44100), ahead.begin()));
    // What was buffered beyond the cut is zeroed: move the clock on and look.
    at(1.5);
    // Moves the write position on with the clock and leaves the samples as they are. Without it
    // the range beyond the cut could not be read at all.
    rec.updateAudioBufferFromRecordingTime(false);
    std::vector<std::int16_t> beyond(static_cast<std::size_t>(44100 + 6144 - pos), -1);
    ASSERT_EQ(rec.readAudioFromBuffer(beyond.data(), static_cast<std::uint32_t>(pos), static_cast<int>(beyond.size())),
              static_cast<int>(beyond.size()));
    EXPECT_EQ(beyond, std::vector<std::int16_t>(beyond.size(), 0));
}

// The clock may run far past the buffer, but the position stops at its end, so additions are
// refused there and a read close to the end is shortened.
TEST_F(AnimRecordingTest, WritePositionStaysWithinTheBuffer) {
    rec.startRecording();
    at(1000.0);  // far past the limit
    rec.clearAudioBufferFromRecordingTime(false);
    EXPECT_EQ(rec.currentAudioFrame(), rec.numberOfFramesMax());
    auto s = ramp(0, 10);
    EXPECT_EQ(rec.addAudio(s.data(), 10), 0) << "a full buffer drops further samples";
    rec.stopRecording();
    EXPECT_EQ(rec.currentAudioFrame(), rec.numberOfFramesMax());
    std::vector<std::int16_t> out(10);
    EXPECT_EQ(rec.readAudioFromBuffer(out.data(), static_cast<std::uint32_t>(rec.numberOfFramesMax() - 4), 10), 4);
}

// Stands in for the voice processor: answers `samples`, at most `maximum`.
struct FakeProcessor {
    std::vector<std::int16_t> samples;
    // Stays -1 until readOutput() is called, then holds the room the recorder offered.
    int asked = -1;
    int readOutput(std::int16_t* d, int maximum) {
        asked = maximum;
        const int n = std::min<int>(maximum, static_cast<int>(samples.size()));
        std::copy_n(samples.begin(), n, d);
        return n;
    }
};

// The processor's samples have a lower rate, so each is written four times: 3 samples become 12.
// They go to the listening mark at 0.5 s, sample 22050, whatever the write position is.
TEST_F(AnimRecordingTest, TheAnswerIsInsertedAtTheListeningMarkExpandedByTheUpsampleFactor) {
    AnimRecording::setAudioUpsampleFactor(4);
    FakeProcessor processor{{100, -200, 300}};
    EXPECT_EQ(rec.addAudioFromSoundProcessingBufferToSoundStartMark(processor), 0) << "no mark yet";

    rec.startRecording();
    at(0.5);
    rec.markListeningStart();
    at(2.0);
    rec.markRecordingStop();
    rec.markListeningStop();
    const int writeBefore = rec.currentAudioFrame();
    ASSERT_EQ(rec.addAudioFromSoundProcessingBufferToSoundStartMark(processor), 12);
    // The answer fills a stretch that already lies behind the write position, so moving it would
    // shift the sound that follows.
    EXPECT_EQ(rec.currentAudioFrame(), writeBefore) << "the write position does not move";
    rec.seekRecordingOneFrameForward();
    rec.stopRecording();
    std::vector<std::int16_t> out(13);
    ASSERT_EQ(rec.readAudioFromBuffer(out.data(), 22050, 13), 13);
    // The thirteenth value is 0, which shows that the insertion ends after exactly twelve samples.
    EXPECT_EQ(out, (std::vector<std::int16_t>{100, 100, 100, 100, -200, -200, -200, -200, 300, 300, 300, 300, 0}));
}

TEST_F(AnimRecordingTest, AnAnswerNearTheEndIsCutAtTheEndOfTheBuffer) {
    AnimRecording::setAudioUpsampleFactor(4);
    FakeProcessor processor;
    processor.samples.assign(1000, 1234);
    rec.startRecording();
    // A mark 10 samples before the end of the buffer.
    const double markTime = (rec.numberOfFramesMax() - 10) / 44100.0;
    at(markTime);
    rec.markListeningStart();
    const int mark = rec.startListeningAudioFrame();
    // Converting the time to samples may round down by one, so the mark can be 11 instead of 10
    // before the end.
    ASSERT_GE(mark, rec.numberOfFramesMax() - 11);
    const int room = rec.numberOfFramesMax() - mark;
    const int written = rec.addAudioFromSoundProcessingBufferToSoundStartMark(processor);
    // The room is divided by the factor before asking. With 10 samples left the processor may give
    // 2, which become 8; rounding up would write 12 and run past the buffer.
    EXPECT_EQ(processor.asked, room / 4);
    EXPECT_EQ(written, (room / 4) * 4);
    EXPECT_LE(mark + written, rec.numberOfFramesMax());
}

TEST_F(AnimRecordingTest, HelpersOnPathsAndFrames) {
    EXPECT_EQ(AnimRecording::getAnimFolderWithFileName(std::string("/a/Animations/talk/0003.jpg")), "talk/0003.jpg");
    EXPECT_EQ(AnimRecording::getAnimFolderWithFileName(std::nullopt), "NSNull");
    EXPECT_EQ(AnimRecording::documentsPathAR_old("x"), foundation::AppHome::documents() / "AR" / "x");
    // At 10 frames per second the entry at 0.25 s belongs to frame 2, so frame 1 still shows "a".
    // The last entry has no path and stays valid from frame 5 on as a null image, which differs
    // from the empty result for a negative frame.
    std::vector<AnimRecordingImage> layer{AnimRecordingImage::animationImage(std::string("a"), 0.0),
                                          AnimRecordingImage::animationImage(std::string("b"), 0.25),
                                          AnimRecordingImage::animationImage(std::nullopt, 0.5)};
    EXPECT_FALSE(AnimRecording::getBestRecImageForFrame(-1, layer));
    EXPECT_EQ(AnimRecording::getBestRecImageForFrame(1, layer)->imagePath, "a");
    EXPECT_EQ(AnimRecording::getBestRecImageForFrame(2, layer)->imagePath, "b");
    EXPECT_TRUE(AnimRecording::getBestRecImageForFrame(7, layer)->isNullImage());
    auto nan = AnimRecordingImage::animationImage(std::string("n"), std::nan(""));
    // A time that is not a number can't be turned into a frame. The largest value puts the entry
    // after every real frame.
    EXPECT_EQ(nan.frameForFPS(10), std::numeric_limits<std::int64_t>::max());
}

// A stop late in a long recording (the answer's frames carry it past the
// limit) never leaves more frames than the audio buffer holds.
TEST_F(AnimRecordingTest, FramesNeverOutlastTheAudioTheBufferHolds) {
    // With 56 seconds of buffer this is 560 frames. The cases are counted from it, so they hold
    // for each limit the environment may set.
    const int cap = rec.numberOfFramesMax() / 4410;  // frames of a full buffer, whole seconds
    ASSERT_EQ(cap % 10, 0);
    struct Case {
        double seconds;
        int frames;
    };
    const Case cases[] = {
        {cap / 10.0 - 12.0, cap - 110},  // 44.0 s of 56: rounded up as usual
        {cap / 10.0 - 0.5, cap},          // 55.5 s would round up to 57 s
        {cap / 10.0 + 6.0, cap},          // far past the buffer
    };
    for (const auto& c : cases) {
        at(0);
        rec.reInitForNewRecording();
        rec.startRecording();
        rec.addImage(std::string("rest.jpg"));
        at(c.seconds);
        rec.markRecordingStop();
        rec.stopRecording();
        EXPECT_EQ(static_cast<int>(rec.imagePaths().size()), c.frames) << c.seconds;
        // Capping only the frames or only the audio would let one track of the replay outlast the
        // other.
        EXPECT_EQ(rec.currentAudioFrame(), c.frames * 4410) << "frames and audio cover the same time";
    }
}

// The answer cut off by a stop: its talk frames go on until the mouth levels
// are used up, then three frames more, each one 0.1 s later.
TEST_F(AnimRecordingTest, TalkFramesAfterAStopRunThreeFramesPastTheMouthLevels) {
    // With 5 levels there are 8 frames, stamped 2.0 to 2.7 s, and the recording ends at 2.8. With
    // 0 the levels are used up from the outset, and just the three closing frames are added.
    for (int levels : {5, 1, 0}) {
        at(0);
        rec.reInitForNewRecording();
        rec.startRecording();
        at(2.0);
        rec.markRecordingStop();
        int served = 0;
        // The first callback supplies the next talk picture, the second tells whether the mouth
        // levels are used up. Both share the counter, so each picture served uses up one level.
        const int added = rec.addTalkFramesAfterStop(
            [&] { return std::optional<std::string>("talk/" + std::to_string(++served) + ".jpg"); },
            [&] { return served >= levels; });
        EXPECT_EQ(added, levels + 3);
        EXPECT_NEAR(rec.recordingTime(), 2.0 + 0.1 * added, 1e-6);
        const auto base = rec.getAnimationLayer(0, false);
        ASSERT_EQ(base.size(), static_cast<std::size_t>(added));
        for (int k = 0; k < added; ++k) {
            EXPECT_EQ(base[static_cast<std::size_t>(k)].imagePath, "talk/" + std::to_string(k + 1) + ".jpg");
            EXPECT_NEAR(base[static_cast<std::size_t>(k)].time, 2.0 + 0.1 * k, 1e-6);
        }
        rec.stopRecording();
    }
}

TEST_F(AnimRecordingTest, TalkFramesAfterAStopEndWithTheAudioBuffer) {
    const double bufferSeconds = rec.numberOfFramesMax() / 44100.0;
    rec.startRecording();
    // A quarter second is left, which holds two frames of 0.1 s. A third would end 0.05 s past the
    // buffer, so the loop has to stop even though the levels go on.
    at(bufferSeconds - 0.25);
    rec.markRecordingStop();
    const int added = rec.addTalkFramesAfterStop([] { return std::optional<std::string>("talk/1.jpg"); },
                                                 [] { return false; });  // levels that never run out
    EXPECT_EQ(added, 2);
    EXPECT_LE(rec.recordingTime(), bufferSeconds + 1e-6);
    rec.stopRecording();
    EXPECT_EQ(rec.currentAudioFrame(), static_cast<int>(rec.imagePaths().size()) * 4410);
    EXPECT_EQ(rec.addTalkFramesAfterStop([] { return std::optional<std::string>("x"); }, [] { return true; }), 0)
        << "nothing once the recording has stopped";
}

TEST_F(AnimRecordingTest, FrameImagesLoadThroughTheInstalledLoaderWhichIsRequired) {
    // A separate, empty context, so the check depends on nothing provided elsewhere. The error has
    // to name the service that is absent.
    foundation::Context context;
    AnimRecording::declareRequiredHooks(context);
    auto verified = context.verify();
    ASSERT_TRUE(verified.isError());
    EXPECT_NE(verified.error().message.find("AnimRecording::FrameLoader"), std::string::npos);
    EXPECT_THROW(AnimRecording::loadCachedImageWithPath("x.jpg"), foundation::MissingService);

    struct Loader : AnimRecording::FrameLoader {
        ui::ImagePtr image = ui::Image::blank(2, 3);
        // Mutable because the interface's method is const but the test wants to see which path was
        // asked for.
        mutable std::string asked;
        ui::ImagePtr loadCachedImage(const std::string& path) const override {
            asked = path;
            return image;
        }
    };
    auto loader = std::make_shared<Loader>();
    foundation::Context::current().provide<AnimRecording::FrameLoader>(loader);
    EXPECT_EQ(AnimRecording::loadCachedImageWithPath("x.jpg"), loader->image);
    EXPECT_EQ(loader->asked, "x.jpg");
}

// The player's output thread never waits for the recorder's lock. What it
// adds while the main thread holds the lock (here: while the answer is read in
// under it) is handed over and written in, in order, once the lock is free -
// unless the recording stopped meanwhile, as for an adder that had waited.
TEST_F(AnimRecordingTest, AudioAddedWhileTheLockIsHeldIsHandedOverInOrder) {
    // The three ramps continue one another, from 1 to 1800 in all, so a lost, doubled or swapped
    // block shows up in the comparison.
    const auto first = ramp(1, 1000), second = ramp(1001, 500), third = ramp(1501, 300);
    auto addFromOutputThread = [&](const std::vector<std::int16_t>& s) {
        int taken = -1;
        // The thread is joined at once, inside the callback where this is used there. An
        // addAudio() that waited for the lock would block both threads for good.
        std::thread output([&] { taken = rec.addAudio(s.data(), static_cast<int>(s.size())); });
        output.join();  // an adder that waited for the lock would never return
        return taken;
    };
    rec.startRecording();
    rec.addAudio(first.data(), 1000);
    at(0.01);
    rec.markListeningStart();
    int handedOver = -1;
    // The recorder calls this while it holds its lock, which makes it the place to add audio from
    // another thread. Returning 0 inserts no answer, so only the handed-over samples change the
    // recording.
    rec.addAudioFromSoundProcessingBufferToSoundStartMark([&](std::int16_t*, int) {
        handedOver = addFromOutputThread(second);
        EXPECT_EQ(rec.currentAudioFrame(), 1000) << "not written in the middle of what holds the lock";
        return 0;
    });
    // The adder is told that all 500 samples were taken, although they are written only after the
    // lock is released.
    EXPECT_EQ(handedOver, 500);
    EXPECT_EQ(rec.currentAudioFrame(), 1500);
    rec.addAudio(third.data(), 300);
    std::vector<std::int16_t> all = first;
    all.insert(all.end(), second.begin(), second.end());
    all.insert(all.end(), third.begin(), third.end());
    EXPECT_EQ(readAll(rec), all);

    rec.addAudioFromSoundProcessingBufferToSoundStartMark([&](std::int16_t*, int) {
        EXPECT_EQ(addFromOutputThread(first), 1000);
        at(0.5);
        // The stop comes before the handed-over samples are written, so they are dropped. Their
        // adder had already been told 1000, so that number is no proof that they were recorded.
        rec.markRecordingStop();
        return 0;
    });
    EXPECT_EQ(rec.currentAudioFrame(), 1800) << "handed over, then the recording stopped";
    EXPECT_EQ(AnimRecording::kHandOverSamples, 2 * 44100);
}

// A replay read on the output thread answers "busy" instead of waiting.
TEST_F(AnimRecordingTest, ReplayReadsOnTheOutputThreadDoNotWait) {
    rec.startRecording();
    const auto s = ramp(1, 100);
    rec.addAudio(s.data(), 100);
    std::vector<std::int16_t> out(100);
    // With the lock free this copies just as the waiting read does. When the lock is held it
    // answers -1, which a caller must tell apart from 0, the end of the audio.
    EXPECT_EQ(rec.tryReadAudioFromBuffer(out.data(), 0, 100), 100);
    EXPECT_EQ(out, s);
    at(0.01);
    rec.markListeningStart();
    int busy = 0;
    rec.addAudioFromSoundProcessingBufferToSoundStartMark([&](std::int16_t*, int) {
        // A separate thread is needed, as the thread running the callback is the one that holds
        // the lock.
        std::thread output([&] { busy = rec.tryReadAudioFromBuffer(out.data(), 0, 100); });
        output.join();
        return 0;
    });
    EXPECT_EQ(busy, -1);
}

// The player's thread keeps appending while the main thread starts, marks
// and stops recordings.
TEST_F(AnimRecordingTest, AudioFromAnotherThreadWhileTheMainThreadStops) {
    std::atomic<bool> done{false};
    std::atomic<long> taken{0};
    // Calls of addAudio that have returned: a full buffer takes nothing, so
    // what was taken may stand still while the thread goes on adding.
    std::atomic<long> adds{0};
    std::thread audio([&] {
        auto s = ramp(0, 512);
        // Adds and reads without a pause, so the calls fall at arbitrary points of the main
        // thread's start, marks and stop.
        while (!done) {
            taken += rec.addAudio(s.data(), 512);
            ++adds;
            std::vector<std::int16_t> out(512);
            rec.readAudioFromBuffer(out.data(), 0, 512);
            (void)rec.isRecording();
        }
    });
    for (int round = 0; round < 50; ++round) {
        at(round * 10.0);
        rec.reInitForNewRecording();
        rec.clearAudioBufferFromRecordingTime(false);
        rec.startRecording();
        rec.addImage(std::string("f.jpg"));
        // Let the audio thread add to the running recording at least once:
        // the second call to return after this point began after it.
        const long before = adds.load();
        // One call may have been under way already when the count was read. Waiting for two makes
        // sure that a whole call ran during the recording.
        EXPECT_TRUE(zbtest::waitUntil([&] { return adds.load() >= before + 2; })) << "round " << round;
        at(round * 10.0 + 0.3);
        rec.markListeningStart();
        at(round * 10.0 + 0.6);
        rec.markListeningStop();
        rec.markRecordingStop();
        rec.stopRecording();
        // Of 0.6 s, 0.3 were spent listening, so 0.3 s remain and give one second, or 10 frames.
        // The length follows the clock and not the amount of audio the other thread managed to
        // add.
        EXPECT_EQ(rec.currentAudioFrame(), 10 * 4410);
    }
    done = true;
    // The thread uses the recorder and the local counters, so it has to end before they go out of
    // scope.
    audio.join();
    EXPECT_GT(taken.load(), 0);
}

}  // namespace
