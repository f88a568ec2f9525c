// The character screen's listen-and-repeat loop (the 0.1 s polls of the voice
// engine's published state, pause and resume) and its animation dispatch: the one entry
// point with its admission rule, the end of an animation, the idle loop, the
// animation sounds' synchronisation and the toy codes.
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/Random32.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/WubbleBeep.h"
#include "Classes/voice/WubbleSoundPlayer.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

// Switching the system's idle timer off and on again starts its countdown afresh, so the display
// doesn't dim in the middle of a conversation. The timer is left enabled.
void restartSystemIdleTimer() {
    auto& app = ui::Application::shared();
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
}

}  // namespace

// --- listen and repeat ----------------------------------------------------------------

void PurrvoViewController::recordAudio(bool runIdleLoop) {
    if (animationsPaused_ || audioRecordingDisabled_ || !audioController_) return;
    if (!audioController_->recorder()) return;
    // With no input available there is nothing to start, but a recorder that is already running is
    // let through to the call below.
    if (!audioController_->voiceState().running && !audioController_->audioInputAvailable()) return;
    audioController_->record();
    // An animation that has sounds and is still playing would be heard by the microphone, so
    // listening is suspended while it runs. A silent or finished one counts as not busy.
    const bool busy = currAnimation_ && !currAnimation_->soundFilenames().is_null() && !currAnimation_->animationPaused();
    setShouldListenFlag(!busy);
    // The state is asked again after the call, because the poll may begin only if the recorder is
    // really running.
    if (audioController_->voiceState().running) {
        if (runIdleLoop) appLoop();
        checkIfDoneRecording();
    }
}

// One step of the listening poll. It re-arms itself while an utterance is awaited, hands over to
// checkIfDonePlaying() once the voice is to be played, and simply ends when the recorder has
// stopped or the screen is paused.
void PurrvoViewController::checkIfDoneRecording() {
    if (animationsPaused_ || !audioController_) return;
    auto rearm = [this] { performAfter("checkIfDoneRecording", kPollInterval, [this] { checkIfDoneRecording(); }); };
    // This comes before the running test: an interrupted recorder may not be running, and the poll
    // must survive until the interruption is over.
    if (audioController_->recordingWasInterrupted()) return rearm();
    if (!audioController_->voiceState().running) return;
    // A dropped utterance is still being cleared, so the voice flags can't be trusted to describe
    // a new one; the poll waits for the next round.
    if (audioController_->voiceState().resetPending) return rearm();
    characterCheckIfDoneRecording();
    // Read only after the character's hook, which may have changed the recorder's state.
    const VoiceState voice = audioController_->voiceState();
    if (voice.voiceStarted && !voice.ended && currAnimation_ != listeningAnim_ && currAnimation_ != talkAnimation_) {
        if (characterWillStartListening()) {
            // The result is ignored on purpose: if the animation is refused, the next poll finds
            // it still not current and tries again while the voice lasts.
            playListenAnimation();
        } else {
            if (audioController_->voiceState().running) audioController_->stopRecord();
            // The character declined to listen, so the recorder is stopped and the playing poll
            // takes over; it starts recording again when nothing is left to play.
            performAfter("checkIfDonePlaying", kPollInterval, [this] { checkIfDonePlaying(); });
            return;
        }
    }
    if (audioController_->voiceState().finished) {
        AnimRecording::sharedRecording()->markListeningStop();
        if (playTalkAnimation()) {
            performAfter("checkIfDonePlaying", kPollInterval, [this] { checkIfDonePlaying(); });
        } else {
            // The talk animation could not start at all, so the utterance is discarded; otherwise
            // the next poll would find it finished again.
            signalClearSoundProcessingBuffer();
            rearm();
        }
        return;
    }
    rearm();
}

bool PurrvoViewController::playListenAnimation() {
    if (!listeningAnim_ || !canPlayAnimation(listeningAnim_)) return false;
    playAnimation(listeningAnim_);
    restartSystemIdleTimer();
    AnimRecording::sharedRecording()->markListeningStart();
    return true;
}

// False means that nothing was begun: the screen is paused or the recorder isn't running. Once the
// recorder has been stopped the answer is true even if the animation is refused, because the
// caller must then start the playing poll, which is what gets the recorder going again.
bool PurrvoViewController::playTalkAnimation() {
    if (animationsPaused_ || !audioController_) return false;
    stopPlayingAudio();
    if (!audioController_->voiceState().running) return false;
    audioController_->stopRecord();
    audioController_->setupPlayerWithRecordBuffer();
    playAnimation(talkAnimation_);
    // The voice plays only with its mouth: a refused talk animation drops
    // the utterance, and the talking poll restarts the recorder.
    if (talkAnimation_ && currAnimation_ == talkAnimation_ && !talkAnimation_->animationPaused())
        audioController_->play();
    else
        signalClearSoundProcessingBuffer();
    return true;
}

// Polls until the player falls silent, then puts the talk animation back to its start and resumes
// recording. If the character's talk isn't finished, it polls again and puts the same question
// next time. pauseAnimations() ends this poll by cancelling all delayed calls.
void PurrvoViewController::checkIfDonePlaying() {
    if (!audioController_) return;
    AQPlayer* player = audioController_->player();
    if (player && player->isActive()) {
        performAfter("checkIfDonePlaying", kPollInterval, [this] { checkIfDonePlaying(); });
        return;
    }
    const bool wasTalking = talkAnimation_ && currAnimation_ == talkAnimation_;
    if (talkAnimation_) {
        talkAnimation_->setAnimationPaused(true);
        talkAnimation_->resetAnimation();
    }
    resetIdleAnimationTimer(false);
    if (wasTalking && !characterTalkDidFinish()) {
        performAfter("checkIfDonePlaying", kPollInterval, [this] { checkIfDonePlaying(); });
        return;
    }
    if (audioController_->recorder() && !audioController_->voiceState().running) record();
}

void PurrvoViewController::cancelRecordingLoop() {
    cancelPrevious("checkIfDoneRecording");
    cancelPrevious("checkIfDonePlaying");
}

void PurrvoViewController::startRecordingLoop() {
    // Both polls are cancelled first, since a listening and a playing poll alive together would
    // each try to start and stop the recorder.
    cancelRecordingLoop();
    checkIfDoneRecording();
}

void PurrvoViewController::signalClearSoundProcessingBuffer() {
    if (audioController_) audioController_->dropUtterance();
}

bool PurrvoViewController::isPendinglClearSoundProcessingBuffer() const {
    return audioController_ && audioController_->voiceState().resetPending;
}

// Turning listening off takes effect at once and clears what was heard; turning it on waits for
// kResumeListeningDelay. Cancelling first means that an "off" inside that delay also withdraws the
// pending "on".
void PurrvoViewController::setShouldListenFlag(bool on) {
    cancelPrevious("resumeListeningFlag");
    shouldListenFlag_ = on;
    if (on) {
        performAfter("resumeListeningFlag", kResumeListeningDelay, [this] { resumeListeningFlag(); });
    } else if (audioController_ && audioController_->recorder()) {
        audioController_->setListeningSuspended(true);
        clearSoundProcesingBuffer();
    }
}

void PurrvoViewController::resumeListeningFlag() {
    // The pause is tested again here because the screen may have been paused since this call was
    // scheduled.
    if (!animationsPaused_ && audioController_) audioController_->setListeningSuspended(false);
}

// playAnimation() must call this before it replaces currAnimation_, which is how an interrupted
// listening animation is recognised. The half-heard utterance is ended by stopping the recorder,
// which starts again after kRestartAfterInterruption. Listening followed by listening leaves the
// recorder running.
void PurrvoViewController::checkForListeningAnimationInteruption(const SoundAnimationPtr& next) {
    if (!listeningAnim_ || currAnimation_ != listeningAnim_) return;
    AnimRecording::sharedRecording()->markListeningStop();
    if (next != listeningAnim_ && audioController_ && audioController_->voiceState().running) {
        audioController_->stopRecord();
        performAfter("startRecordingAfterInt", kRestartAfterInterruption, [this] { startRecordingAfterInt(); });
    }
}

void PurrvoViewController::startRecordingAfterInt() {
    if (!audioController_ || !audioController_->recorder()) return;
    // The recorder may have been started by another path during the delay, or the screen paused,
    // so both are checked before recording.
    if (!audioController_->voiceState().running && !animationsPaused_) record();
}

void PurrvoViewController::stopPlayingAudio() {
    if (!audioController_ || !audioController_->player()) return;
    if (audioController_->player()->isActive()) {
        audioController_->stopPlayQueue();
        // Reached only when playing sound was actually cut off, so that the recorded session
        // doesn't keep audio that was never heard.
        AnimRecording::sharedRecording()->clearAudioBufferFromRecordingTime(false);
    }
}

void PurrvoViewController::play() {
    if (audioController_) audioController_->play();
}

void PurrvoViewController::stopPlayingAllAudioTracks() {
    if (wubbleSoundFile_ && audioController_ && audioController_->player()) {
        // The beep is detached from the player while the reference still exists; after the reset
        // below there would be nothing left to identify it by.
        audioController_->player()->removeExtraSource(wubbleSoundFile_);
    }
    wubbleSoundFile_.reset();
    stopPlayingAudio();
    if (audioController_) audioController_->stopPlayQueue();
}

void PurrvoViewController::pauseAnimations(bool deactivateSession) {
    // The old state is kept for the last step: a second pause on an already paused screen doesn't
    // deactivate the audio session again.
    const bool wasPaused = animationsPaused_;
    closeUpdateBanner();
    ui::Application::shared().setIdleTimerDisabled(false);
    // Set before the sound and the recorder are stopped, so anything those steps trigger already
    // meets a paused screen and can't start a new animation or recording.
    animationsPaused_ = true;
    if (audioController_) {
        stopPlayingAllAudioTracks();
        if (audioController_->voiceState().running) audioController_->stopRecord();
    }
    // Comes after the stops above so that calls they may have scheduled are cancelled too. Both
    // polls, the idle loop and the pending restarts end here.
    cancelAllCalls();
    pauseCharacterAnimations();
    touchesArray_.clear();
    if (currAnimation_) currAnimation_->setAnimationPaused(true);
    currAnimation_.reset();
    if (deactivateSession && audioController_ && !wasPaused) audioController_->activateAudioSession(false, true);
}

void PurrvoViewController::resumeAnimations() {
    if (navigationController()) navigationController()->setNavigationBarHidden(true);
    if (inInitialChildModeScene_) return;
    // While the app is inactive a resume is only noted. Clearing the saved flag makes
    // processNotificationBecameActive() carry it out later; that method lowers didAppResignActive_
    // first, so the call then gets past this point.
    if (didAppResignActive_) {
        animationsPausedBeforeSleep_ = false;
        return;
    }
    AnimRecording::sharedRecording()->reInitForNewRecording();
    // Zero lifts the minimum interval between start codes, so the next one plays without waiting.
    wubbleLastInitTime_ = 0;
    wubbleAppStartCall();
    ui::Application::shared().setIdleTimerDisabled(false);
    // Must be cleared before recordAudio(), appLoop() and the character's resume, since the first
    // two return at once on a paused screen.
    animationsPaused_ = false;
    if (audioController_) {
        audioController_->setRecordingWasInterrupted(false);
        audioController_->resetPreferredSampleRate();
        audioController_->setCorrectSessionType(false);
        // The idle loop is left out here because this method runs it itself at the end, after the
        // character has resumed.
        if (audioController_->recorder() && !audioController_->voiceState().running) recordAudio(false);
    }
    handleRichMediaAdOnResumeAnimations();
    resumeCharacterAnimations();
    appLoop();
}

void PurrvoViewController::pauseForFullScreenAdDisplay() {
    if (isSessionRecording())
        stopAnimationRecording(false);
    else
        pauseAnimations();
}

void PurrvoViewController::processNotificationResignActive() {
    // Saved before the pause below, which would otherwise make it true in every case. With the
    // info screen open the value is true, so coming back leaves the character paused; with the
    // character live it is false, and coming back resumes it.
    animationsPausedBeforeSleep_ = animationsPaused_;
    pauseForFullScreenAdDisplay();
    didAppResignActive_ = true;
    // The session's usage time is kept before the app may be ended.
    KxAppsGrid::sharedAppsGrid().updateUsageTime(true);
    closeRichMediaAdIfNotExpanded();
}

void PurrvoViewController::processNotificationBecameActive() {
    didAppResignActive_ = false;
    if (!animationsPausedBeforeSleep_ && animationsPaused_) resumeAnimations();
    // Time while inactive is not usage.
    KxAppsGrid::sharedAppsGrid().resetUsageTimeStartTime();
}

void PurrvoViewController::processNotificationWillTerminate() {
    pauseAnimations();
    applicationWillTerminate();
    // Ending while inactive: the usage was counted when the app resigned.
    if (!didAppResignActive_) KxAppsGrid::sharedAppsGrid().updateUsageTime(true);
}

void PurrvoViewController::audioInputChanged(SpeakHereController& controller) {
    if (animationsPaused_ || !audioController_ || &controller != audioController_.get()) return;
    AQPlayer* player = audioController_->player();
    if (!audioController_->recorder()) return;
    // record() serves both directions: it is called when the input vanished under a running
    // recorder and when it came back to a stopped one. While the player is active the return is
    // ignored, as checkIfDonePlaying() starts recording at the end.
    const bool running = audioController_->voiceState().running;
    if (!controller.audioInputAvailable() && running)
        record();
    else if (controller.audioInputAvailable() && !running && !(player && player->isActive()))
        record();
}

// --- animation dispatch -------------------------------------------------------------------

std::string PurrvoViewController::getAnimationStartImagePath() {
    // JPEG frames are preferred and PNG ones are the fallback. With neither in the folder the path
    // is empty.
    auto frames = SoundAnimation::getImagesFromFolder(TalkAnimation::kFolderName, "jpg");
    if (frames.empty()) frames = SoundAnimation::getImagesFromFolder(TalkAnimation::kFolderName, "png");
    return frames.empty() ? std::string() : frames.front();
}

void PurrvoViewController::resetAnimationStartImage() {
    SoundAnimation::setAnimationStartImagePath(getAnimationStartImagePath());
}

void PurrvoViewController::loadAnimations() {
    // The animations are loaded once, while the background, the ending frame and the idle timer
    // below are set anew on each call.
    if (!animationsLoaded_) {
        animationsLoaded_ = true;
        animations_.reserve(10);
        SoundAnimation::setCallWillPlayNextFrame(true);
        setSimpleMixing(true);
        loadCharacterAnimations();
        auto self = selfAs<SoundAnimationDelegate>();
        // The delegates are set after the character has filled the list; an animation added later
        // wouldn't report its end to this screen through this loop.
        for (auto& a : animations_) a->setDelegate(self);
        resetAnimationStartImage();
    }
    if (backgroundImage_) {
        backgroundImage_->setImage(getBackgroundImage());
        backgroundImage_->setContentMode(getBackgroundViewContentMode());
    }
    loadCharacterAnimationsEnd();
    auto ending = SoundAnimation::animationWithFolder("video_ending", nullptr);
    if (ending && !ending->images().empty())
        AnimRecording::sharedRecording()->setVideoEndingFrame(ending->images().front());
    resetIdleAnimationTimer(false);
}

// The admission rule for every animation. It is more than a query: refusing talk or listening
// during a sounding animation also drops the current utterance, so call it only when the animation
// is really wanted.
bool PurrvoViewController::canPlayAnimation(const SoundAnimationPtr& a) {
    if (!a) return false;
    // The recording animation is the exception that may play on a paused screen.
    if (animationsPaused_ && a != recAnimation_) return false;
    if (!audioController_) return false;
    if (a == talkAnimation_ || a == listeningAnim_) {
        if (currAnimation_ && !currAnimation_->animationPaused() && !currAnimation_->soundFilenames().is_null() &&
            !currAnimation_->canListen()) {
            signalClearSoundProcessingBuffer();
            return false;
        }
    }
    // Listening must not begin on the rest of an utterance that is still being cleared.
    if (a == listeningAnim_ && isPendinglClearSoundProcessingBuffer()) return false;
    if (!canPlayCharacterAnimation(a)) return false;
    if (recAnimation_ && currAnimation_ == recAnimation_ && !recAnimation_->animationPaused()) return false;
    return true;
}

void PurrvoViewController::playAnimation(const SoundAnimationPtr& a) {
    if (!canPlayAnimation(a)) return;
    // The character may swap the requested animation for another or veto it with null, so
    // everything below works with b and not with a.
    SoundAnimationPtr b = playCharacterAnimation(a);
    if (!b) return;
    const bool hasSounds = !b->soundFilenames().is_null();
    const bool listenAllowed = shouldListenDuringAnimation(b);
    stopPlayingAudio();
    checkForListeningAnimationInteruption(b);
    if (shouldResetIdleAnimationTimer(b)) resetIdleAnimationTimer(false);
    // Listening stops for an animation that has sounds or isn't to be listened through, unless it
    // declares that it can listen. Sounds without canListen() give true; sounds with it give
    // false; a silent animation with listening allowed gives false.
    stopListening((hasSounds || !listenAllowed) && !b->canListen());
    // When the character says no here, b plays without becoming the current animation, and the one
    // before it isn't paused.
    if (stopCharacterAnimation(b)) {
        if (currAnimation_ && currAnimation_ != b) currAnimation_->setAnimationPaused(true);
        currAnimation_ = b;
    }
    b->play(myAnimatedView_);
    if (answeringTouches_ > 0) {
        ++touchAnswer_.count;
        touchAnswer_.animation = b->imagesFolderName();
    }
    updateStatus();
    updateGlassVisible();
}

void PurrvoViewController::animationDidFinish(SoundAnimation& finished) {
    // An end is acted on only when the current animation has stopped. Another animation ending
    // beside a running one must not reset the picture.
    if (!currAnimation_ || !currAnimation_->animationPaused()) return;
    SoundAnimationPtr a = finished.shared_from_this();
    SoundAnimationPtr before = currAnimation_;
    const bool r = characterAnimationDidFinish(a);
    // The character's answer may have started a new animation. Then the steps below would paint
    // the start image over it and reopen listening too early, so they are skipped.
    if (currAnimation_ != before) return;
    if (shouldStopPlayingAudioAfterAnimation(a)) stopPlayingAudio();
    if (r && a != recAnimation_) {
        if (myAnimatedView_) myAnimatedView_->setImage(SoundAnimation::animationStartImage());
        // The recorded session gets the same start image as the view, so the video doesn't stay on
        // the last frame.
        AnimRecording::sharedRecording()->addImage(SoundAnimation::animationStartImagePath());
    }
    updateGlassVisible();
    // Restores listening that the animation had suspended, if the character agrees; a flag that is
    // already on isn't delayed again.
    if (!shouldListenFlag_) setShouldListenFlag(shouldSetListeningFlag());
    scheduleAppLoop();
}

void PurrvoViewController::animationPlaySound(const std::string& path) {
    if (talkAnimation_) talkAnimation_->setAnimationPaused(true);
    // The file name alone is compared, so the folder doesn't matter, and the event is counted even
    // when there is no player to sound it.
    if (std::filesystem::path(path).filename() == "fall.wav") KxAnalitics::event("KnockoutCount");
    if (!audioController_ || !audioController_->player()) return;
    AQPlayer* player = audioController_->player();
    if (player->isActive()) play();
    auto file = AQPlayerFile::initWithPath(path);
    player->addExtraSource(file);
}

// The waiting animation takes the moment at which the queue started as its time base, so that its
// frames match the sound.
void PurrvoViewController::playbackQueueStarted(double date) {
    if (currAnimation_ && currAnimation_->waitingForSoundSync()) currAnimation_->doSoundSyncWithTimeInterval(date);
}

void PurrvoViewController::doAnimationSoundSyncIfAudioPlayerRunning() {
    // A player that is already running won't announce a start for this sound, so the animation is
    // synchronised to the present time instead.
    if (!audioController_ || !audioController_->player() || !audioController_->player()->isRunning) return;
    if (currAnimation_ && currAnimation_->waitingForSoundSync())
        currAnimation_->doSoundSyncWithTimeInterval(foundation::Clock::now());
}

// --- the idle loop ---------------------------------------------------------------------------

void PurrvoViewController::scheduleAppLoop() {
    // Cancelling first keeps one pending call however often this is asked, with the delay counted
    // from the latest request.
    cancelPrevious("appLoop");
    performAfter("appLoop", getIdleAnimationDelay(), [this] { appLoop(); });
}

bool PurrvoViewController::appLoopIsRootAudioFileRunning() const {
    if (talkAnimation_ && currAnimation_ == talkAnimation_ && !talkAnimation_->animationPaused()) return true;
    return rootSoundFile_ && !rootSoundFile_->isDone();
}

// This doesn't schedule itself again. The loop goes on because the animation it starts ends in
// animationDidFinish(), which calls scheduleAppLoop().
void PurrvoViewController::appLoop() {
    if (animationsPaused_ || appLoopIsRootAudioFileRunning()) return;
    if (!currAnimation_ || currAnimation_->animationPaused()) playRandomAnimation();
}

// True asks only whether the idle interval has passed, without restarting it; the character
// receives the answer and chooses what to play.
void PurrvoViewController::playRandomAnimation() { playCharacterRandomAnimation(resetIdleAnimationTimer(true)); }

bool PurrvoViewController::resetIdleAnimationTimer(bool keep) {
    const double now = foundation::Clock::now();
    // Measured against the old interval before a new one is drawn, so a call that resets the timer
    // still reports whether it had run out.
    const bool due = (now - idleAnimTime_) > idleNextInterval_;
    if (!keep) {
        idleAnimTime_ = now;
        // The interval is the fixed part plus a random whole number below the variable part: 10
        // and 5 would give 10 to 14. The variable part must be at least 1 after conversion,
        // because it is the divisor.
        idleNextInterval_ = randomAnimationDelayAddedTime_ +
                            static_cast<int>(random32() % static_cast<std::uint32_t>(randomAnimationDelayVariableTime_));
    }
    return due;
}

ui::ImagePtr PurrvoViewController::createImageFromCurrentAnimatedView() const {
    if (!myAnimatedView_ || !myAnimatedView_->image()) return SoundAnimation::animationStartImage();
    return myAnimatedView_->image();
}

// --- toy codes -----------------------------------------------------------------------------------

void PurrvoViewController::wubbleAppStartCall() {
    if (wubbleDidCallAppStart_) return;
    wubbleDidCallAppStart_ = true;
    wubbleAppStart();
}

bool PurrvoViewController::shouldPlayWubbleBeeps() const {
    // A missing setting counts as switched off, so no beep is played without it.
    auto item = KxSettingsController::settingForKey<KxSettingsItemBool>("dazzlo_toys");
    return item && item->value();
}

void PurrvoViewController::playWubbleWithAVPlayer(int code) {
    if (shouldPlayWubbleBeeps()) WubbleSoundPlayer::playSound(code);
}

void PurrvoViewController::playWubbleSoundWithNumber(int code) {
    if (!shouldPlayWubbleBeeps() || !audioController_ || !audioController_->player()) return;
    if (WubbleSoundPlayer::isPlaying()) return;
    const double now = foundation::Clock::now();
    if (code == WubbleSoundPlayer::kStartCode) {
        // A start code that comes too soon after the last one is dropped. Zero means none has
        // played since the last resume, so the first passes whatever the time.
        if (wubbleLastInitTime_ != 0 && now - wubbleLastInitTime_ < kWubbleStartCodeInterval) return;
        wubbleLastInitTime_ = now;
    }
    AQPlayer* player = audioController_->player();
    if (wubbleSoundFile_) {
        const bool playing = !wubbleSoundFile_->isDone();
        // A code that is still sounding isn't restarted, and -1 lets a sounding start code finish.
        // With code 7 playing, -1 goes past this check, removes the beep and returns below without
        // a new one.
        if (playing && (code == wubbleCurrentSoundNumber_ ||
                        (code == -1 && wubbleCurrentSoundNumber_ == WubbleSoundPlayer::kStartCode)))
            return;
        player->removeExtraSource(wubbleSoundFile_);
        wubbleSoundFile_.reset();
    }
    wubbleCurrentSoundNumber_ = code;
    if (code < 0) return;
    if (auto file = getWubbleFile(code)) {
        wubbleSoundFile_ = file;
        player->addExtraSource(file);
    }
}

std::shared_ptr<AQPlayerBuffer> PurrvoViewController::getWubbleFile(int code) const {
    std::vector<std::int16_t> samples(kWubbleBufferSamples);
    const int n = synthesizeWubbleBeep(code, samples.data(), samples.size(), 44100);
    // A code that yields no samples gives null, and playWubbleSoundWithNumber() then adds nothing
    // to the player.
    if (n <= 0) return nullptr;
    return AQPlayerBuffer::initWithAudio(samples.data(), n);
}
