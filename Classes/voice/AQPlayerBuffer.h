#pragma once

// Samples in memory as a sample source: the toy tone codes, synthesised at
// 44100 Hz. The source keeps its own copy of the samples.

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/voice/AQPlayerFile.h"

class AQPlayerBuffer : public AQPlayerFile {
public:
    // Copies `length` samples; nothing when the length is 0 or less (the
    // source is then done at its first read).
    AQPlayerBuffer(const std::int16_t* audio, int length);
    static std::shared_ptr<AQPlayerBuffer> initWithAudio(const std::int16_t* audio, int length) {
        return std::make_shared<AQPlayerBuffer>(audio, length);
    }

    std::uint32_t readSamples(std::int16_t* buffer, std::uint32_t packetsToRead) override;

    int audioBufferLen() const { return static_cast<int>(audioBuffer_.size()); }

private:
    std::vector<std::int16_t> audioBuffer_;
};
