#pragma once

// A small generated MPEG-4 clip for player tests: `frames` frames at `fps`
// of growing grey (frame i has level clipLevel(i)) and a 440 Hz tone at half
// scale over the whole length. Header only: tests that use it link media.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/media/AssetWriter.h"

namespace zbtest {

inline int clipLevel(int frame) { return 10 * frame + 20; }

inline void writeClip(const std::filesystem::path& path, int frames = 20, int fps = 10, int width = 64,
                      int height = 48) {
    media::AssetVideoSettings video;
    video.width = width;
    video.height = height;
    video.averageBitRate = 400000;
    video.framesPerSecond = fps;
    auto created = media::AssetWriter::create(path, video, media::AssetAudioSettings{44100, 1, 64000});
    ASSERT_TRUE(created.hasValue()) << created.error().message;
    const auto writer = created.releaseValue();
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int i = 0; i < frames; ++i) {
        const auto l = static_cast<std::uint32_t>(clipLevel(i) % 256);
        std::fill(pixels.begin(), pixels.end(), 0xff000000u | (l << 16) | (l << 8) | l);
        ASSERT_TRUE(
            writer->appendVideoFrame(reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4, i).hasValue());
    }
    std::vector<float> tone(static_cast<size_t>(44100.0 * frames / fps));
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 44100.0));
    ASSERT_TRUE(writer->appendAudio(tone.data(), tone.size()).hasValue());
    ASSERT_TRUE(writer->finish().hasValue());
}

}  // namespace zbtest
