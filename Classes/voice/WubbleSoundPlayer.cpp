#include "Classes/voice/WubbleSoundPlayer.h"

#include "Classes/voice/AQPlayerFromBuffer.h"
#include "Classes/voice/WubbleBeep.h"

namespace {

int gBeepAfterInit = -1;
int gNextBeep = -1;

std::shared_ptr<WubbleSoundPlayer>& sharedSlot() {
    static std::shared_ptr<WubbleSoundPlayer> player;
    return player;
}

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

void WubbleSoundPlayer::setWubbleBeepAfterInitOnStartup(int code) { gBeepAfterInit = code; }

void WubbleSoundPlayer::setWubbleNextBeep(int code) { gNextBeep = code; }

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
    const int finished = currentBeep_;
    stopPlayer();
    if (finishedNormally && finished == kStartCodeAlias && gBeepAfterInit >= 0) {
        playSoundWithNumber(gBeepAfterInit);
    } else if (finishedNormally && gNextBeep >= 0) {
        const int next = gNextBeep;
        gNextBeep = -1;
        playSoundWithNumber(next);
    }
}

void WubbleSoundPlayer::audioPlayerBeginInterruption() { stopPlayer(); }

void WubbleSoundPlayer::playWubbleSound(std::vector<std::int16_t> samples, std::optional<double> startTime) {
    wubbleSound_ = std::make_unique<AQPlayerFromBuffer>(weak_from_this());
    if (wubbleSound_->play(std::move(samples), kSampleRate, startTime) != 0) stopPlayer();
}

std::optional<std::vector<std::int16_t>> WubbleSoundPlayer::getWubbleFileData(int code) {
    if (code == kStartCodeAlias) code = kStartCode;
    std::vector<std::int16_t> block(kBlockSamples, 0);
    if (synthesizeWubbleBeep(code, block.data(), block.size(), static_cast<int>(kSampleRate)) <= 0)
        return std::nullopt;
    return block;
}

void WubbleSoundPlayer::playSoundWithNumber(int code) { playSoundWithNumber(code, std::nullopt); }

void WubbleSoundPlayer::playSoundWithNumber(int code, std::optional<double> startTime) {
    if (playerIsPlaying()) return;
    stopPlayer();
    auto data = getWubbleFileData(code);
    if (!data) return;
    currentBeep_ = code;
    playWubbleSound(std::move(*data), startTime);
}
