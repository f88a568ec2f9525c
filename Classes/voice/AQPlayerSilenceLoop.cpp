/*
 * Claims the whole request and leaves the buffer untouched until closeFile marks it done.
 */
#include "Classes/voice/AQPlayerSilenceLoop.h"

std::uint32_t AQPlayerSilenceLoop::readSamples(std::int16_t*, std::uint32_t packetsToRead) {
    return isDone() ? 0 : packetsToRead;
}
