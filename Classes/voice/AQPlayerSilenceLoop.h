#pragma once

// Silence as a sample source: covers every sample it is asked for, writes
// nothing and never ends, so the player keeps running with whatever else
// plays.

#include <memory>

#include "Classes/voice/AQPlayerFile.h"

class AQPlayerSilenceLoop : public AQPlayerFile {
public:
    AQPlayerSilenceLoop() = default;
    static std::shared_ptr<AQPlayerSilenceLoop> create() { return std::make_shared<AQPlayerSilenceLoop>(); }

    std::uint32_t readSamples(std::int16_t* buffer, std::uint32_t packetsToRead) override;
};
