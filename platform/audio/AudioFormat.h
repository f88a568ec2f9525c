#pragma once

// Types shared by the audio input and output queues: the stream format
// description, the status codes, and the buffers a queue hands to its
// callback.

#include <cstdint>
#include <string>

namespace audio {

// Platform status of an audio call: 0 is success. Failures are small negative
// numbers or four-character codes (most significant byte first) so that a
// printed status reads as text.
using Status = std::int32_t;

constexpr Status fourCC(const char (&s)[5]) {
    return static_cast<Status>((static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])));
}

constexpr Status kNoErr = 0;
constexpr Status kErrParam = -50;                             // bad argument (null, zero size, ...)
constexpr Status kErrFormatNotSupported = fourCC("fmt?");     // not a stream format the queue takes
constexpr Status kErrInvalidBuffer = fourCC("buf?");          // not a buffer of this queue
constexpr Status kErrBufferEnqueuedTwice = fourCC("bfq2");    // buffer already waiting in the queue
constexpr Status kErrDisposed = fourCC("dspd");               // the queue was disposed
constexpr Status kErrCannotStart = fourCC("strt");            // the back end could not start
constexpr Status kErrNoDevice = fourCC("nodv");               // no audio device / no input
constexpr Status kErrPermission = fourCC("perm");             // record permission refused
constexpr Status kErrFile = fourCC("file");                   // file missing, short or damaged
constexpr Status kErrUnsupportedProperty = fourCC("prop");    // property not known to the queue

// Format ids and flags of a stream description.
constexpr std::uint32_t kFormatLinearPCM = static_cast<std::uint32_t>(fourCC("lpcm"));
constexpr std::uint32_t kFormatFlagIsFloat = 1u << 0;
constexpr std::uint32_t kFormatFlagIsBigEndian = 1u << 1;
constexpr std::uint32_t kFormatFlagIsSignedInteger = 1u << 2;
constexpr std::uint32_t kFormatFlagIsPacked = 1u << 3;
constexpr std::uint32_t kFormatFlagIsNonInterleaved = 1u << 5;

// A stream format: sample rate, then the 32-bit fields in this order.
struct StreamBasicDescription {
    double sampleRate = 0.0;
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;

    bool operator==(const StreamBasicDescription&) const = default;
};

// Interleaved, packed, native-endian linear PCM: 16-bit signed integers
// (bits 16) or 32-bit floats (bits 32 with float = true).
inline StreamBasicDescription linearPCM(double rate, std::uint32_t channels, std::uint32_t bits = 16,
                                        bool isFloat = false) {
    StreamBasicDescription d;
    d.sampleRate = rate;
    d.formatID = kFormatLinearPCM;
    d.formatFlags = (isFloat ? kFormatFlagIsFloat : kFormatFlagIsSignedInteger) | kFormatFlagIsPacked;
    d.bitsPerChannel = bits;
    d.channelsPerFrame = channels;
    d.bytesPerFrame = bits / 8 * channels;
    d.framesPerPacket = 1;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}

// The PCM layouts the queues move: interleaved packed native-endian 16-bit
// signed integer or 32-bit float, 1 frame per packet, at least one channel and
// a positive rate.
inline bool isSupportedQueueFormat(const StreamBasicDescription& d) {
    if (d.formatID != kFormatLinearPCM || d.sampleRate <= 0.0 || d.channelsPerFrame == 0 ||
        d.channelsPerFrame > 32 || d.framesPerPacket != 1)
        return false;
    if (d.formatFlags & (kFormatFlagIsBigEndian | kFormatFlagIsNonInterleaved))
        return false;
    const bool isFloat = (d.formatFlags & kFormatFlagIsFloat) != 0;
    if (isFloat ? d.bitsPerChannel != 32 : (d.bitsPerChannel != 16 || !(d.formatFlags & kFormatFlagIsSignedInteger)))
        return false;
    return d.bytesPerFrame == d.bitsPerChannel / 8 * d.channelsPerFrame && d.bytesPerPacket == d.bytesPerFrame;
}

// Describes one packet inside a buffer of a format without fixed packet size.
struct StreamPacketDescription {
    std::int64_t startOffset = 0;
    std::uint32_t variableFramesInPacket = 0;
    std::uint32_t dataByteSize = 0;
};

// The time of a buffer's first frame, in frames since the queue started.
struct AudioTimeStamp {
    double sampleTime = 0.0;
    double hostTime = 0.0;  // seconds on the steady clock when captured or due
};

// A queue buffer. Memory is owned by the queue that allocated it and lives
// until that queue is disposed; callers fill/read `audioData` and set
// `audioDataByteSize`.
struct AudioQueueBuffer {
    void* audioData = nullptr;
    std::uint32_t audioDataBytesCapacity = 0;
    std::uint32_t audioDataByteSize = 0;
    void* userData = nullptr;
    std::uint32_t packetDescriptionCapacity = 0;
    StreamPacketDescription* packetDescriptions = nullptr;
    std::uint32_t packetDescriptionCount = 0;
};

using AudioQueueBufferRef = AudioQueueBuffer*;

}  // namespace audio
