#pragma once

// Short sounds (clicks, alerts) played at once on the app's output back end,
// each on an output queue of its own: beside whatever else plays, never
// through the character's player and never into the session recording.
// Main thread; a sound's queue is released on the main run loop once it has
// played.

#include <cstddef>
#include <filesystem>

#include "platform/foundation/ErrorOr.h"

namespace audio {

class SystemSound {
public:
    static constexpr const char* kErrorDomain = "SystemSound";
    // Longer files are refused: a system sound is decoded whole.
    static constexpr double kMaxSeconds = 30.0;

    // Plays the WAV file at `path` in the playback format (44100 Hz mono
    // 16-bit; other rates and channel counts are converted). An unreadable
    // file, one that is too long, or no output answers an error and plays
    // nothing.
    static foundation::ErrorOr<void> playFile(const std::filesystem::path& path);
    // Sounds started and not yet finished.
    static std::size_t playingCount();
};

}  // namespace audio
