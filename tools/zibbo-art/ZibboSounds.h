#pragma once

// Zibbo's sounds, synthesised: every sound name of the animations, plus a
// short voice-like sample for the headless main job. Each sound is mono
// 16-bit PCM at a rate that divides 44100 (11025 or 22050 Hz), made from
// fixed seeds so that every build produces the same samples. The format
// matters: the first run turns the compressed sounds into WAV files of the
// same rate and channel count, and the animation sound player takes only
// mono files whose rate divides 44100 Hz.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zibboart {

struct Sound {
    std::string name;
    int sampleRate = 22050;
    std::vector<int16_t> samples;

    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};

// The sound of that name; throws std::invalid_argument for an unknown name.
Sound synthesizeSound(const std::string& name);
// Every name of zibboSoundNames(), in that order.
std::vector<Sound> synthesizeAllSounds();

// A few seconds of a synthesised voice saying a short greeting: silence,
// about two seconds of voiced syllables with a natural pitch contour,
// silence (so that an utterance detector hears one utterance end).
Sound voiceSample();

// A WAVE file (16-bit signed little-endian PCM, mono) of the sound.
std::vector<unsigned char> wavBytes(const Sound& sound);

// Writes the sound as AAC in an MPEG-4 audio file (.m4a) with FFmpeg's
// native AAC encoder, bit-exact. Throws std::runtime_error on failure.
void writeM4a(const Sound& sound, const std::filesystem::path& path);

// What an audio file holds, decoded with libavformat/libavcodec: the
// stream's sample rate and channels, and the number of decoded samples per
// channel. ok is false when the file cannot be opened or decoded.
struct AudioFileInfo {
    bool ok = false;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    int64_t decodedSamples = 0;
    double peak = 0;  // largest absolute decoded sample, 0..1
};
AudioFileInfo probeAudioFile(const std::filesystem::path& path);

// libav's text for one of its error codes.
std::string avErrorText(int rc);

}  // namespace zibboart
