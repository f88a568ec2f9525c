#pragma once

// The audio error of the voice engine's queue code, and the way its status is
// printed.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/audio/AudioFormat.h"

// The stream description of the record and playback formats.
using CAStreamBasicDescription = audio::StreamBasicDescription;

// Status as text: four printable bytes (most significant first) between single
// quotes; otherwise the decimal number when -200000 < status < 200000, else
// "0x%x".
std::string formatAudioError(audio::Status status);

class CAXException : public std::exception {
public:
    // `operation` is cut to 255 characters.
    CAXException(const char* operation, audio::Status status);

    const char* operation() const noexcept { return operation_.c_str(); }
    audio::Status status() const noexcept { return status_; }
    const char* what() const noexcept override { return operation_.c_str(); }

    // The line printed where the error is caught: "Error: %s (%s)\n".
    std::string errorLine() const;
    // Writes errorLine() to the system log (foundation::Log: standard error
    // unless a sink is installed).
    void print() const;

private:
    std::string operation_;
    audio::Status status_;
};

// Throws CAXException(operation, status) when status is not 0.
inline void throwIfAudioError(audio::Status status, const char* operation) {
    if (status != audio::kNoErr)
        throw CAXException(operation, status);
}
