/*
 * Checks that a WAV file the microphone cannot use finishes a headless voice job with no answers
 * and an error that gives both the reason and the file's name. Each broken file is set as the
 * app's input, and the job is polled once after the app context was started.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Classes/AppContext/AppContext.h"
#include "Classes/HeadlessVoiceJob.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

namespace {

class HeadlessVoiceJobTest : public testing::Test {
protected:
    void TearDown() override { audio::rewindInputFile(); }
    zbtest::TempDir dir;
};

TEST_F(HeadlessVoiceJobTest, AMicrophoneFileThatCannotBeReadIsReportedWithItsReason) {
    std::vector<std::int16_t> samples(2000, 100);
    const std::string good = audio::encodeWav16(samples.data(), samples.size(), 11025, 1);
    std::string slow = good;
    // Bytes 24 to 27 of this header hold the sample rate, low byte first, so 1, 0, 0, 0 replaces
    // 11025 with 1.
    slow[24] = 1;  // 1 Hz
    slow[25] = slow[26] = slow[27] = 0;
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    // The 2000 samples take 4000 bytes, so cutting 1001 leaves the 2999 of the message. The last
    // case passes its length, 16, because the text has zero bytes that would end it early.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 1001), "WAV data chunk is truncated: 4000 bytes declared, 2999"},
        {"1 Hz", slow, "WAV sample rate 1 Hz is outside"},
        {"not a WAV", std::string("RIFF\x04\0\0\0AVI LIST", 16), "not a RIFF/WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto input = dir.path() / "mic.wav";
        zbtest::writeFile(input, c.bytes);
        // The app as the main command starts it for the job.
        AppContextOptions app;
        app.home = dir.path() / "home";
        app.microphoneFile = input;
        app.pacedMicrophone = false;
        app.speakerFile = dir.path() / "out" / "answer.wav";
        AppContext context(app);
        ASSERT_FALSE(context.start());
        HeadlessVoiceJob job(dir.path() / "out");
        job.poll();
        EXPECT_TRUE(job.isDone());
        EXPECT_EQ(job.answered(), 0);
        const std::string& why = job.error();
        EXPECT_NE(why.find(std::string("the microphone could not start: ") + c.reason), std::string::npos) << why;
        EXPECT_NE(why.find("(mic.wav)"), std::string::npos) << why;
    }
}

}  // namespace
