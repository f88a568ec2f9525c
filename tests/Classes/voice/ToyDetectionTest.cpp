/*
 * Tests toy recognition at three levels: the shape of a peak, the analysis of a whole recording,
 * and a full detection with its timing. Recordings are synthesised with a pair of tones in each
 * toy's time window. The detection tests pump them in through a test microphone while a manually
 * driven run loop clock stands in for real waiting. Results arrive through a delegate and a
 * notification, and a detection finishes with one completion whether it heard a toy, timed out,
 * failed or was stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Classes/voice/KxPeakValues.h"
#include "Classes/voice/KxWubbleDetection.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr double kRate = KxWubbleDetection::kRecordSampleRate;
const std::size_t kRecordingSamples = static_cast<std::size_t>(std::lround(KxWubbleDetection::kRecordSeconds * kRate));

// A toy's pair of tones at `amplitude` each, filling its listening window.
struct Answer {
    int toy;
    double amplitude;
};

// Toys answer one after another in windows of equal length, so the index fixes both the time and
// the frequencies. A shorter length simply cuts the recording off, even inside a window.
std::vector<std::int16_t> recording(const std::vector<Answer>& answers, std::size_t length = kRecordingSamples) {
    std::vector<double> mix(length, 0.0);
    for (const Answer& a : answers) {
        const double startSeconds = KxWubbleDetection::kToyWindowStart + KxWubbleDetection::kToyWindowLength * a.toy;
        const auto begin = static_cast<std::size_t>(std::lround(startSeconds * kRate));
        const auto end = begin + static_cast<std::size_t>(std::lround(KxWubbleDetection::kToyWindowLength * kRate));
        for (double f : KxWubbleDetection::freqToWatch(a.toy))
            for (std::size_t i = begin; i < end && i < length; ++i)
                mix[i] += a.amplitude * std::sin(2 * M_PI * f * static_cast<double>(i) / kRate);
    }
    std::vector<std::int16_t> out(length);
    // Nothing is clamped here, so the summed tones have to fit 16 bits: two tones of 6000 reach at
    // most 12000.
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::int16_t>(std::lround(mix[i]));
    return out;
}

// The two tones run through the whole recording, including the part before the first window, so
// they raise the baseline as much as the window itself.
std::vector<std::int16_t> hum(double amplitude) {
    std::vector<std::int16_t> out(kRecordingSamples);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(
            amplitude * (std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / kRate) +
                         std::sin(2 * M_PI * 4000.0 * static_cast<double>(i) / kRate))));
    return out;
}

// Has the same signature as KxFFT::create and takes its place as the factory, to reach the error
// paths without exhausting memory.
foundation::ErrorOr<std::unique_ptr<KxFFT>> failingFFT(int) {
    return foundation::Error{kKxFFTErrorDomain, 2, "FFT set-up could not be allocated"};
}

TEST(PeakValues, ShapesThatArePeaksAndShapesThatAreNot) {
    struct Case {
        std::array<float, 5> values;
        bool peak;
        const char* what;
    };
    // The middle value is the candidate. A neighbour may come close to it, as 9.8 does to 10, but
    // must not exceed it: 10.4 fails although it is also within 0.5. The outer values have to fall
    // away clearly, and steps of 0.2 on the wrong side reject the shape. The -16 case has a proper
    // peak shape and fails on its level alone.
    const Case cases[] = {
        {{1, 2, 10, 3, 1}, true, "a clear peak"},
        {{1, 2, 10, 9.8f, 1}, true, "a tone between two bins, the right one within 0.5 dB"},
        {{1, 9.7f, 10, 3, 1}, true, "a tone between two bins, the left one within 0.5 dB"},
        {{1, 2, 10, 10.4f, 1}, false, "the neighbour is the higher one"},
        {{5, 5.2f, 10, 3, 1}, false, "no rise before the neighbour"},
        {{1, 2, 10, 3, 3.2f}, false, "a rise after the fall"},
        {{-30, -25, -16, -20, -25}, false, "below the least peak level"},
        {{-200, -200, -200, -200, -200}, false, "silence"},
    };
    for (const Case& c : cases) {
        KxPeakValues pv;
        pv.values = c.values;
        EXPECT_EQ(pv.isPeak(), c.peak) << c.what;
    }
}

TEST(PeakValues, NoPowerIsAFloorNotANumberThatIsNot) {
    EXPECT_EQ(KxWubbleDetection::levelOf(0.0f), KxWubbleDetection::kLevelFloor);
    EXPECT_EQ(KxWubbleDetection::levelOf(-1.0f), KxWubbleDetection::kLevelFloor);
    // NaN makes ordinary comparisons false, so a test for power <= 0 alone would let it through to
    // the logarithm.
    EXPECT_EQ(KxWubbleDetection::levelOf(NAN), KxWubbleDetection::kLevelFloor);
    EXPECT_FLOAT_EQ(KxWubbleDetection::levelOf(1e12f), 10.0f);
}

TEST(ToyAnalysis, RecognisesEachToyInItsWindow) {
    struct Case {
        std::vector<std::int16_t> samples;
        std::vector<int> toys;
        const char* what;
    };
    // A drop of 30 dB is a factor of 0.032, so the echo has an amplitude of about 190; 10 dB is
    // 0.32, or about 1897, which still counts as an answer. Recordings that are too short or empty
    // give an empty list rather than an error, and one that breaks off keeps the toys found before
    // that point.
    const Case cases[] = {
        {recording({}), {}, "silence"},
        {recording({{0, 6000}}), {0}, "toy 0"},
        {recording({{1, 6000}}), {1}, "toy 1"},
        {recording({{1, 300}}), {1}, "toy 1, quietly"},
        {recording({{0, 6000}, {2, 6000 * std::pow(10.0, -30.0 / 20)}}), {0}, "toy 2's window holds toy 0's echo 30 dB down"},
        {recording({{0, 6000}, {2, 6000 * std::pow(10.0, -10.0 / 20)}}), {0, 2}, "toy 2 only 10 dB below toy 0"},
        {recording({{0, 6000}, {1, 6000}, {2, 6000}}), {0, 1, 2}, "all three"},
        {hum(3000), {}, "a steady hum on toy 0's pair is not above the baseline"},
        {recording({{0, 6000}, {1, 6000}}, 60000), {0}, "a recording that ends in toy 1's window"},
        {recording({{0, 6000}}, 3000), {}, "too short for the baseline"},
        {{}, {}, "nothing recorded"},
    };
    for (const Case& c : cases) {
        auto toys = KxWubbleDetection::processRecorderBuffer(c.samples, &KxFFT::create);
        ASSERT_TRUE(toys.hasValue()) << c.what;
        EXPECT_EQ(*toys, c.toys) << c.what;
    }
}

TEST(ToyAnalysis, AnFFTThatCannotBeSetUpIsAnError) {
    auto toys = KxWubbleDetection::processRecorderBuffer(recording({{1, 6000}}), &failingFFT);
    // The failure must stay distinct from an empty list, which means that no toy was heard.
    ASSERT_TRUE(toys.isError());
    EXPECT_EQ(toys.error().domain, kKxFFTErrorDomain);
    EXPECT_TRUE(KxFFT::create(40).isError());
}

// Both callbacks write to one list, so a comparison checks their order as well as their number.
class Listener : public KxWubbleDetectionDelegate {
public:
    void recognized(int toy) override { events.push_back("toy " + std::to_string(toy)); }
    void recognitionComplete() override { events.push_back("complete"); }
    std::vector<std::string> events;
};

class ToyDetectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Context::current().provide<audio::OutputBackend>(audio::TestOutputBackend::create());
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
        // With the manual clock, runFor moves time forward itself, so delays of several seconds
        // can be checked exactly.
        foundation::RunLoop::main().useManualClock(1000.0);
        token = foundation::NotificationCenter::defaultCenter().addObserver(
            "kx_ss_detectiondone", nullptr, [this](const foundation::Notification&) { ++done; });
        detection = KxWubbleDetection::create();
        detection->setDelegate(listener);
    }
    // The main run loop is shared by the whole process, so a manual clock left in place would
    // stall later tests that wait for real time.
    void TearDown() override { foundation::RunLoop::main().useSteadyClock(); }

    // Plays `samples` in as the microphone, buffer by buffer.
    static void speak(const std::vector<std::int16_t>& samples) {
        // Buffers of a tenth of a second, with a shorter last one when the length does not divide
        // evenly.
        const std::size_t buffer = static_cast<std::size_t>(kRate / 10);
        for (std::size_t at = 0; at < samples.size(); at += buffer) {
            const auto n = std::min(buffer, samples.size() - at);
            // A failed assertion leaves this helper but not the test that called it.
            ASSERT_EQ(audio::TestInput::pump(samples.data() + at, static_cast<std::uint32_t>(n)), long(n));
        }
    }

    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<KxWubbleDetection> detection;
    foundation::ObserverToken token;
    int done = 0;
};

TEST_F(ToyDetectionTest, RecordsAfterTheDelayAndReportsTheToyHeard) {
    ASSERT_EQ(detection->startNewRecording(), audio::kNoErr);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(audio::TestInput::current(), nullptr) << "the recording starts with the code, 0.8 s after the request";
    // Together with the 0.5 s before, this reaches the 0.8 s at which recording begins.
    foundation::RunLoop::main().runFor(0.3);
    ASSERT_NE(audio::TestInput::current(), nullptr);
    speak(recording({{1, 6000}}));
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !listener->events.empty(); }));
    // The wait ends at the first event, yet both are expected, so the toy and the completion have
    // to be delivered together.
    EXPECT_EQ(listener->events, (std::vector<std::string>{"toy 1", "complete"}));
    EXPECT_EQ(done, 1);
    // The time-out was cancelled.
    foundation::RunLoop::main().runFor(10.0);
    EXPECT_EQ(listener->events.size(), 2u);
    EXPECT_EQ(done, 1);
}

TEST_F(ToyDetectionTest, TheTimeOutEndsADetectionThatHearsNothing) {
    ASSERT_EQ(detection->startNewRecording(), audio::kNoErr);
    foundation::RunLoop::main().runFor(6.9);
    EXPECT_TRUE(listener->events.empty());
    // 6.9 s pass without an event and 7.1 s bring the completion, which places the time-out at
    // about 7 s after the request.
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(listener->events, std::vector<std::string>{"complete"});
    EXPECT_EQ(done, 1);
}

TEST_F(ToyDetectionTest, AFailedFFTIsReportedAndEndsTheDetection) {
    detection->setFFTFactory(&failingFFT);
    ASSERT_EQ(detection->startNewRecording(), audio::kNoErr);
    foundation::RunLoop::main().runFor(0.8);
    speak(recording({{1, 6000}}));
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !listener->events.empty(); }));
    // The delegate sees the same as after a time-out; the cause is found in lastError().
    EXPECT_EQ(listener->events, std::vector<std::string>{"complete"});
    ASSERT_TRUE(detection->lastError());
    EXPECT_EQ(detection->lastError()->domain, kKxFFTErrorDomain);
}

TEST_F(ToyDetectionTest, StoppingDropsTheAnalysisUnderWay) {
    ASSERT_EQ(detection->startNewRecording(), audio::kNoErr);
    foundation::RunLoop::main().runFor(0.8);
    speak(recording({{1, 6000}}));
    // Called before the run loop gets a turn, so the analysis has not reported yet. The completion
    // must come from stop() itself, as the next check follows at once.
    detection->stop();
    EXPECT_EQ(listener->events, std::vector<std::string>{"complete"});
    // The condition is never true, so the loop runs for its full 0.3 s and gives a late result the
    // chance to appear as a toy or a second completion.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(listener->events, std::vector<std::string>{"complete"});
}

}  // namespace
