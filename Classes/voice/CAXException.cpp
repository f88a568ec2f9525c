/*
 * Turns audio status codes into readable text and carries them, with the name of the failed
 * operation, in an exception.
 */
#include "Classes/voice/CAXException.h"

#include <cctype>
#include <cstdio>

#include "platform/foundation/Log.h"

std::string formatAudioError(audio::Status status) {
    const auto u = static_cast<std::uint32_t>(status);
    const char bytes[4] = {static_cast<char>((u >> 24) & 0xff), static_cast<char>((u >> 16) & 0xff),
                           static_cast<char>((u >> 8) & 0xff), static_cast<char>(u & 0xff)};
    // All four bytes must be printable: 0x666D743F gives 'fmt?' in quotes, while -50 has the bytes
    // FF FF FF CE and falls through to "-50".
    bool printable = true;
    for (char c : bytes)
        printable = printable && std::isprint(static_cast<unsigned char>(c));
    if (printable) {
        std::string quoted(1, '\'');
        quoted.append(bytes, 4);
        quoted.push_back('\'');
        return quoted;
    }
    char text[16];
    // Both limits are excluded, so 199999 prints in decimal and 200000 as 0x30d40.
    if (status > -200000 && status < 200000)
        std::snprintf(text, sizeof text, "%d", status);
    else
        std::snprintf(text, sizeof text, "0x%x", u);
    return text;
}

CAXException::CAXException(const char* operation, audio::Status status)
    : operation_(operation ? operation : ""), status_(status) {
    if (operation_.size() > 255)
        operation_.resize(255);
}

std::string CAXException::errorLine() const {
    return "Error: " + operation_ + " (" + formatAudioError(status_) + ")\n";
}

void CAXException::print() const {
    std::string line = errorLine();
    line.pop_back();  // the log ends the line
    foundation::Log::write(line);
}
