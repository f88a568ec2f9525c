/*
 * Plays one synthesised code at a time through a buffer player and chains follow-up codes when it
 * ends. The static calls work on one shared instance per app context; the codes to play next live
 * beside it in the same state. A start request builds the samples and a new player, whose finish
 * report comes back to aqPlayerDidFinish and may start the next code.
 */
#include "Classes/voice/WubbleSoundPlayer.h"

#include "Classes/voice/AQPlayerFromBuffer.h"
#include "Classes/voice/WubbleBeep.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"

namespace {

// Class-wide state, per app context. Main thread.
struct ClassState {
    int beepAfterInit = -1;
    int nextBeep = -1;
    std::shared_ptr<WubbleSoundPlayer> player;
};

ClassState& state() { return foundation::Context::current().object<ClassState>(); }

std::shared_ptr<WubbleSoundPlayer>& sharedSlot() { return state().player; }

}  // namespace

std::shared_ptr<WubbleSoundPlayer> WubbleSoundPlayer::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<WubbleSoundPlayer>();
    return slot;
}

void WubbleSoundPlayer::playSound(int code) { playSound(code, std::nullopt); }

void WubbleSoundPlayer::playSound(int code, std::optional<double> startTime) {
    shared()->playSoundWithNumber(code, startTime);
}

void WubbleSoundPlayer::stopSound() {
    // Stopping and asking do not create the instance.
    if (auto& player = sharedSlot()) player->stopPlayer();
}

bool WubbleSoundPlayer::isPlaying() {
    auto& player = sharedSlot();
    return player && player->playerIsPlaying();
}

int WubbleSoundPlayer::getCurrentBeep() {
    auto& player = sharedSlot();
    return player ? player->currentBeep() : -1;
}

void WubbleSoundPlayer::setWubbleBeepAfterInitOnStartup(int code) { state().beepAfterInit = code; }

void WubbleSoundPlayer::setWubbleNextBeep(int code) { state().nextBeep = code; }

WubbleSoundPlayer::WubbleSoundPlayer() = default;

WubbleSoundPlayer::~WubbleSoundPlayer() { stopPlayer(); }

bool WubbleSoundPlayer::playerIsPlaying() const { return wubbleSound_ && wubbleSound_->isRunning(); }

void WubbleSoundPlayer::stopPlayer() {
    if (wubbleSound_) {
        wubbleSound_->dispose();
        wubbleSound_.reset();
    }
    currentBeep_ = -1;
}

void WubbleSoundPlayer::aqPlayerDidFinish(bool finishedNormally, std::uint64_t playerId) {
    if (!wubbleSound_ || wubbleSound_->playerId() != playerId) return;
    // Kept before stopPlayer sets it to -1.
    const int finished = currentBeep_;
    stopPlayer();
    auto& st = state();
    // beepAfterInit is not used up: it follows every normal end of the alias and goes before
    // nextBeep, which then waits for the next end.
    if (finishedNormally && finished == kStartCodeAlias && st.beepAfterInit >= 0) {
        playSoundWithNumber(st.beepAfterInit);
    } else if (finishedNormally && st.nextBeep >= 0) {
        const int next = st.nextBeep;
        // Cleared first, so that the code is played once and not after every end.
        st.nextBeep = -1;
        playSoundWithNumber(next);
    }
}

void WubbleSoundPlayer::audioPlayerBeginInterruption() { stopPlayer(); }

void WubbleSoundPlayer::playWubbleSound(std::vector<std::int16_t> samples, std::optional<double> startTime) {
    // The weak binding needs an instance owned by a shared_ptr, as shared() makes it.
    wubbleSound_ = std::make_unique<AQPlayerFromBuffer>(
        foundation::bindWeak(weak_from_this(), &WubbleSoundPlayer::aqPlayerDidFinish));
    if (wubbleSound_->play(std::move(samples), kSampleRate, startTime) != 0) stopPlayer();
}

std::optional<std::vector<std::int16_t>> WubbleSoundPlayer::getWubbleFileData(int code) {
    if (code == kStartCodeAlias) code = kStartCode;
    std::vector<std::int16_t> block(kBlockSamples, 0);
    // The code fills 48069 of the 55125 samples; the remaining 7056 (0.16 s) stay silent.
    if (synthesizeWubbleBeep(code, block.data(), block.size(), static_cast<int>(kSampleRate)) <= 0)
        return std::nullopt;
    return block;
}

void WubbleSoundPlayer::playSoundWithNumber(int code) { playSoundWithNumber(code, std::nullopt); }

void WubbleSoundPlayer::playSoundWithNumber(int code, std::optional<double> startTime) {
    if (playerIsPlaying()) return;
    // Clears away a player that exists but no longer runs.
    stopPlayer();
    auto data = getWubbleFileData(code);
    if (!data) return;
    // Keeps the alias, not 218, so that the finish handler can tell a start of run; set before
    // playing because a failed start resets it.
    currentBeep_ = code;
    playWubbleSound(std::move(*data), startTime);
}
