#pragma once

// Plays toy tone codes on their own, outside the character's player: one
// shared instance, one code at a time; a request while a code plays is
// dropped. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AQPlayerFromBuffer;

class WubbleSoundPlayer : public std::enable_shared_from_this<WubbleSoundPlayer> {
public:
    // The code that stands for the start code 218 when it is played as the
    // start of a run.
    static constexpr int kStartCodeAlias = -42;
    static constexpr int kStartCode = 218;
    static constexpr int kBlockSamples = 55125;  // 1.25 s at 44100 Hz
    static constexpr double kSampleRate = 44100.0;

    // --- class operations (on the shared instance) ---
    static std::shared_ptr<WubbleSoundPlayer> shared();  // of the app context, created on first use
    static void playSound(int code);
    // `startTime` on the main run loop's clock; none: at once.
    static void playSound(int code, std::optional<double> startTime);
    static void stopSound();
    static bool isPlaying();
    static int getCurrentBeep();
    // The code played after the start code finishes, and the code played
    // after the current one finishes (-1: none). Per app context.
    static void setWubbleBeepAfterInitOnStartup(int code);
    static void setWubbleNextBeep(int code);

    WubbleSoundPlayer();
    ~WubbleSoundPlayer();
    WubbleSoundPlayer(const WubbleSoundPlayer&) = delete;
    WubbleSoundPlayer& operator=(const WubbleSoundPlayer&) = delete;

    // --- instance operations ---
    // A player exists and is running (the instance's isPlaying).
    bool playerIsPlaying() const;
    // Disposes and deletes the player; no code plays (the instance's stopSound).
    void stopPlayer();
    // The queue of the player `playerId` stopped; a late report of a player
    // that is no longer the current one is ignored.
    void aqPlayerDidFinish(bool finishedNormally, std::uint64_t playerId);
    void audioPlayerBeginInterruption();
    void playWubbleSound(std::vector<std::int16_t> samples, std::optional<double> startTime);
    // The code (kStartCodeAlias: 218) followed by silence up to 1.25 s; none
    // for a code that synthesises nothing.
    static std::optional<std::vector<std::int16_t>> getWubbleFileData(int code);
    void playSoundWithNumber(int code);
    void playSoundWithNumber(int code, std::optional<double> startTime);
    int currentBeep() const { return currentBeep_; }

private:
    std::unique_ptr<AQPlayerFromBuffer> wubbleSound_;
    int currentBeep_ = -1;
};
