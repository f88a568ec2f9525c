#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/AudioFormat.h"
#include "platform/foundation/ErrorOr.h"

// Whole-file audio conversion over libavformat/libavcodec/libswresample.
// Every operation is synchronous and keeps no state; any thread may call it.
// The output is written under a temporary name beside the output path and
// renamed over it only on success, so a failed conversion never leaves a
// partly written file under the output name (an older file stays).
class ConvertAudioUtils {
public:
    // A failed conversion's error: the step that failed as its message, the
    // audio status as its code (kErrorUnknown for anything else). Both are
    // also printed ("Error in: %s\nException thrown: %s\n").
    static constexpr const char* kErrorDomain = "ConvertAudioUtils";
    static constexpr long kErrorUnknown = -1;

    // Format ids of the encoder probe.
    static constexpr std::uint32_t kAudioFormatLinearPCM = audio::kFormatLinearPCM;
    static constexpr std::uint32_t kAudioFormatMPEG4AAC = static_cast<std::uint32_t>(audio::fourCC("aac "));
    static constexpr std::uint32_t kAudioFormatAppleLossless = static_cast<std::uint32_t>(audio::fourCC("alac"));
    static constexpr std::uint32_t kAudioFormatAppleIMA4 = static_cast<std::uint32_t>(audio::fourCC("ima4"));
    static constexpr std::uint32_t kAudioFormatULaw = static_cast<std::uint32_t>(audio::fourCC("ulaw"));
    static constexpr std::uint32_t kAudioFormatALaw = static_cast<std::uint32_t>(audio::fourCC("alaw"));
    static constexpr std::uint32_t kAudioFormatMPEGLayer3 = static_cast<std::uint32_t>(audio::fourCC(".mp3"));
    static constexpr std::uint32_t kAudioFormatFLAC = static_cast<std::uint32_t>(audio::fourCC("flac"));
    static constexpr std::uint32_t kAudioFormatOpus = static_cast<std::uint32_t>(audio::fourCC("opus"));

    // Any sound the decoders read -> a WAVE file of 16-bit signed
    // little-endian PCM at the input's sample rate and channel count (the
    // rate is not changed; the player repeats samples of a mono file whose
    // rate divides 44100 Hz, so the app's own sounds are made that way).
    static foundation::ErrorOr<void> ConvertToWAV(const std::string& inputPath, const std::string& outputPath);

    // Any sound the decoders read -> AAC (the native encoder, its default
    // bit rate) in a CAF file, at the input's rate and channel count.
    static foundation::ErrorOr<void> ConvertToAAC(const std::string& inputPath, const std::string& outputPath);

    // Whether an encoder exists for the format id.
    static bool IsAudioEncoderAvailable(std::uint32_t formatID);
    static bool IsAACAudioEncoderAvailable();
};
