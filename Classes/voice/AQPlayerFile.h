#pragma once

// A sound file as a sample source: the character's animation sounds. The file
// is read once when opened; each of its samples is written upsampleFactor
// times so that a file at 11025 or 22050 Hz plays at 44100 Hz.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/voice/AQPlayerSampleSource.h"
#include "Classes/voice/CAXException.h"
#include "platform/foundation/ErrorOr.h"

// Error domain of sound files the source cannot play.
inline constexpr const char* kAQPlayerFileErrorDomain = "AQPlayerFile";
enum AQPlayerFileErrorCode : long {
    kAQPlayerFileErrorChannels = 1,  // not a mono file
    kAQPlayerFileErrorRate = 2,      // a rate that does not divide 44100 Hz
};

class AQPlayerFile : public AQPlayerSampleSource {
public:
    AQPlayerFile() = default;
    // Opens the file at `path` (see openFilePath).
    explicit AQPlayerFile(const std::string& path);
    static std::shared_ptr<AQPlayerFile> initWithPath(const std::string& path) {
        return std::make_shared<AQPlayerFile>(path);
    }
    ~AQPlayerFile() override;
    AQPlayerFile(const AQPlayerFile&) = delete;
    AQPlayerFile& operator=(const AQPlayerFile&) = delete;

    // Reads the sound file. It must be a mono WAV file whose rate divides
    // 44100 Hz (44100, 22050, 11025 Hz ...); anything else is an error, and
    // the source then has no file and reports done at its first read.
    foundation::ErrorOr<void> openFilePath(const std::string& path);
    // Why the last openFilePath failed, if it did.
    const foundation::OptError& openError() const { return openError_; }

    std::uint32_t readSamples(std::int16_t* buffer, std::uint32_t packetsToRead) override;
    bool isDone() const override { return mIsDone.load(); }
    void closeFile() override;
    void setDivAmplitudeFactor(int factor) override { divAmplitudeFactor_ = factor; }
    int divAmplitudeFactor() const { return divAmplitudeFactor_; }

    // For each of `count` source samples, mixes it into the next
    // max(upsampleFactor, 1) output samples.
    void mixTwoBuffers(std::int16_t* output, const std::int16_t* samples, std::uint32_t count) const;

    const std::string& filePath() const { return mFilePath; }
    const CAStreamBasicDescription& dataFormat() const { return mDataFormat; }
    bool hasFile() const { return hasFile_; }
    std::int64_t currentPacket() const { return mCurrentPacket; }

    // The loop window; no flow of the app sets it.
    int loopingStartSample() const { return loopingStartSample_; }
    void setLoopingStartSample(int v) { loopingStartSample_ = v; }
    int loopingEndSample() const { return loopingEndSample_; }
    void setLoopingEndSample(int v) { loopingEndSample_ = v; }
    bool loopingStartEndEnabled() const { return loopingStartEndEnabled_; }
    void setLoopingStartEndEnabled(bool v) { loopingStartEndEnabled_ = v; }
    bool loopingDoOneMoreLoop() const { return loopingDoOneMoreLoop_; }
    void setLoopingDoOneMoreLoop(bool v) { loopingDoOneMoreLoop_ = v; }
    bool loopingTouchUpTooEarly() const { return loopingTouchUpTooEarly_; }
    void setLoopingTouchUpTooEarly(bool v) { loopingTouchUpTooEarly_ = v; }
    bool loopingGoToStartLoop() const { return loopingGoToStartLoop_; }
    void setLoopingGoToStartLoop(bool v) { loopingGoToStartLoop_ = v; }

    // The animation's main sound; the character screen watches isDone().
    bool isRootSound() const { return isRootSound_.load(); }
    void setIsRootSound(bool v) { isRootSound_ = v; }
    // A further right shift by 2.
    bool reduceLoudness() const { return reduceLoudness_; }
    void setReduceLoudness(bool v) { reduceLoudness_ = v; }
    int upsampleFactor() const { return upsampleFactor_; }
    void setUpsampleFactor(int v) { upsampleFactor_ = v; }

protected:
    // Right shifts of divAmplitudeFactor (at most 31) and reduceLoudness.
    void shiftSamples(std::int16_t* samples, std::uint32_t count) const;

    std::string mFilePath;
    CAStreamBasicDescription mDataFormat{};
    std::int64_t mCurrentPacket = 0;
    std::atomic<bool> mIsDone{false};
    int upsampleFactor_ = 0;
    int divAmplitudeFactor_ = 0;

private:
    // Reads up to `count` packets at the play position, following the loop
    // window; answers the packets read.
    std::uint32_t readPackets(std::int16_t* dst, std::uint32_t count);
    std::uint32_t copyPackets(std::int64_t from, std::uint32_t count, std::int16_t* dst) const;

    bool hasFile_ = false;
    std::vector<std::int16_t> fileSamples_;  // the file's samples, read at open
    std::vector<std::int16_t> scratch_;
    foundation::OptError openError_;

    int loopingStartSample_ = 0;
    int loopingEndSample_ = 0;
    bool loopingStartEndEnabled_ = false;
    bool loopingDoOneMoreLoop_ = false;
    bool loopingTouchUpTooEarly_ = false;
    bool loopingGoToStartLoop_ = false;
    std::atomic<bool> isRootSound_{false};
    bool reduceLoudness_ = false;
};
