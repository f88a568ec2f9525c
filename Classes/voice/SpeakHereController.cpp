/*
 * Runs the microphone recorder and the answer player as a pair inside one shared audio session. A
 * finished utterance becomes the player's source in setupPlayerWithRecordBuffer(), and the next
 * play() from the beginning plays it straight out of the recorder's processor, so the recorder
 * must outlive the player's use of it. Controllers whose session set-up succeeds join a list per
 * app context; the newest one gets the session's property changes. Interruptions reach whichever
 * controller is the session listener's delegate, which activateAudioSession() decides. A
 * controller made for the session alone has neither recorder nor player, so the methods that use
 * them test for null first.
 */
#include "Classes/voice/SpeakHereController.h"

#include <cstdio>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Log.h"

namespace {

// The controllers that set the session up and still exist, oldest first, per
// app context. The session's property listeners (added once) report to the
// newest; when it goes away, the next newest still alive takes over.
struct SessionControllers {
    // Raw pointers, not owned: initAudioSession() adds a controller and its destructor removes it,
    // so no entry outlives its object.
    std::vector<SpeakHereController*> live;
    SpeakHereController* newest() const { return live.empty() ? nullptr : live.back(); }
};

SessionControllers& sessionControllers() { return foundation::Context::current().object<SessionControllers>(); }

}  // namespace

SpeakHereController::SpeakHereController() { initAudio(); }

// Leaves player_ and recorder_ null; the later calls on them then do nothing.
SpeakHereController::SpeakHereController(OnlySession) { initAudioSession(44100.0); }

std::unique_ptr<SpeakHereController> SpeakHereController::initOnlyAudioSession() {
    return std::unique_ptr<SpeakHereController>(new SpeakHereController(OnlySession{}));
}

SpeakHereController::~SpeakHereController() {
    auto& controllers = sessionControllers();
    // Must come before newest() is asked below, or the dying controller could be handed out as its
    // own successor. Erasing does nothing if the session set-up failed and the controller never
    // joined.
    std::erase(controllers.live, this);
    // The interruptions go on to the controller that now answers the session.
    AudioSessionListener& listener = AudioSessionListener::sharedListener();
    // A delegate that is some other controller stays in place. With no controller left, newest()
    // is null and the listener ends up without a delegate.
    if (listener.delegate() == this)
        listener.setDelegate(controllers.newest());
    // The player goes first because it was given pointers to the recorder and to its processor.
    // Left to the member order, destruction would run the other way round, recorder first.
    player_.reset();
    recorder_.reset();
}

void SpeakHereController::stopPlayQueue() {
    if (!player_)
        return;
    if (player_->isActive())
        player_->stopQueue();
    player_->disposeQueue(true);
}

void SpeakHereController::pausePlayQueue() {
    if (player_)
        player_->pause();
    playbackWasPaused_ = true;
}

std::string SpeakHereController::dataFilePath(const std::string& name) {
    return (foundation::AppHome::documents() / name).string();
}

void SpeakHereController::setupPlayerWithRecordBuffer() {
    if (!player_ || !recorder_)
        return;
    // Drops the queue of the previous answer before the same player is set up with the new one.
    player_->disposeQueue(true);
    // A queue that cannot be set up is printed where it failed; the answer
    // then stays unheard, as the screen cannot do more about it.
    (void)player_->setupWithSoundProcessing(&recorder_->processor());
    // Counted even when the set-up above fails, so this can run ahead of answersPlayed_.
    ++utterancesHeard_;
    answerReady_ = true;
}

void SpeakHereController::stopRecord() {
    if (recorder_)
        recorder_->stopRecord();
}

void SpeakHereController::dropUtterance() {
    if (recorder_)
        recorder_->dropUtterance();
}

void SpeakHereController::setListeningSuspended(bool suspended) {
    if (recorder_)
        recorder_->setSuspended(suspended);
}

void SpeakHereController::finishUtterance() {
    if (recorder_)
        recorder_->finishUtterance();
}

void SpeakHereController::setTalkAnimation(std::weak_ptr<TalkBinsReceiver> receiver) {
    if (recorder_)
        recorder_->processor().setTalkAnimation(std::move(receiver));
}

int SpeakHereController::addAnswerToRecording(AnimRecording& recording) {
    if (!recorder_)
        return 0;
    SoundProcessing& processor = recorder_->processor();
    // The mouth levels go to the talk animation only if samples were really added; a result of 0
    // leaves the animation alone.
    const int added = recording.addAudioFromSoundProcessingBufferToSoundStartMark(processor);
    if (added > 0)
        processor.deliverTalkBins();
    return added;
}

void SpeakHereController::play() {
    if (!player_)
        return;
    if (player_->isActive()) {
        if (!playbackWasPaused_) {
            stopPlayQueue();
            return;
        }
        if (player_->startQueue(true) != audio::kNoErr)
            return;
    } else {
        activateAudioSession(true);
        const audio::Status status = player_->startQueue(false);
        if (status != audio::kNoErr) {
            foundation::Log::write("ERROR STARTING AUDIO QUEUE! " + std::to_string(static_cast<int>(status)));
            return;
        }
        // Only the first start of an answer counts: one utterance played three times from the
        // beginning gives utterancesHeard_ 1 and answersPlayed_ 1. A failed start returns earlier
        // and keeps answerReady_ set, so a later try still counts.
        if (answerReady_) ++answersPlayed_;
        answerReady_ = false;
    }
    // Reached after a resume as well as after a fresh start, but not after a stop or a failed
    // start.
    foundation::NotificationCenter::defaultCenter().post("playbackQueueResumed", this);
}

void SpeakHereController::record() {
    if (!recorder_)
        return;
    if (recorder_->state().running)
        stopRecord();
    else
        recorder_->startRecord(dataFilePath("recordedFile.caf"));
}

void SpeakHereController::asInterruptionListener(std::uint32_t state) {
    if (state == 1) {
        if (recorder_ && recorder_->state().running) {
            // Set only if the recorder was running, so the end of the interruption restarts just
            // what its beginning stopped.
            recordingWasInterrupted_ = true;
            stopRecord();
        }
        if (player_ && player_->isActive()) {
            player_->disposeQueue(true);
            auto& center = foundation::NotificationCenter::defaultCenter();
            center.post("playbackQueueStopped", this);
            center.post("kxAudioSessionBeginInterruption");
            playbackWasInterrupted_ = true;
        }
    } else if (state == 0) {
        if (recordingWasInterrupted_) {
            // Started explicitly: a recorder that something restarted during
            // the interruption keeps running (a toggle would stop it).
            if (recorder_ && !recorder_->state().running)
                recorder_->startRecord(dataFilePath("recordedFile.caf"));
            recordingWasInterrupted_ = false;
        }
        // Playback is not restarted here; its queue was disposed of when the interruption began.
        playbackWasInterrupted_ = false;
    }
}

void SpeakHereController::activateAudioSession(bool active, bool doSetActive) {
    // Passing false clears the delegate even if another controller held that place.
    AudioSessionListener::setSharedDelegate(active ? this : nullptr);
    if (doSetActive)
        audio::AudioSession::shared().setActive(active);
}

void SpeakHereController::setCorrectSessionType(bool force) {
    AudioSessionListener::setCorrectSessionType(force);
    activateAudioSession(true);
}

void SpeakHereController::setLongerSilence(bool longer) {
    if (recorder_) recorder_->processor().setLongerSilence(longer);
}

void SpeakHereController::setPreferredSampleRate(double rate) {
    audio::AudioSession::shared().setPreferredHardwareSampleRate(rate);
}

void SpeakHereController::resetPreferredSampleRate() { setPreferredSampleRate(makePlaybackFormat().sampleRate); }

void SpeakHereController::initAudioSession(double rate) {
    audio::AudioSession& session = audio::AudioSession::shared();
    // The callback captures no controller, so it stays valid when the one that initialized the
    // session is gone; the delegate is looked up at each call.
    const audio::Status status =
        session.initialize([](std::uint32_t state) { AudioSessionListener::callDelegate(state); });
    // An already initialized session is the normal case for a second controller. Any other error
    // returns before the controller joins the list, leaving audioInputAvailable_ false.
    if (status != audio::kNoErr && status != audio::kErrSessionAlreadyInitialized) {
        foundation::Log::write("ERROR INITIALIZING AUDIO SESSION! " + std::to_string(static_cast<int>(status)));
        return;
    }
    const bool initializedNow = status == audio::kNoErr;
    auto& controllers = sessionControllers();
    // Erasing first prevents a duplicate and makes a repeated set-up move this controller to the
    // newest place.
    std::erase(controllers.live, this);
    controllers.live.push_back(this);

    setPreferredSampleRate(rate);
    setCorrectSessionType(false);
    AudioSessionListener::fixAudioRouteIfNeeded();

    // Only the call that really initialized the session adds the listeners; a later controller
    // adding them again would have each change handled twice.
    if (initializedNow) {
        for (audio::SessionProperty property :
             {audio::SessionProperty::AudioRouteChange, audio::SessionProperty::AudioInputAvailable}) {
            const audio::Status added = session.addPropertyListener(property, &SpeakHereController::sessionPropertyChanged);
            if (added != audio::kNoErr)
                foundation::Log::write("ERROR ADDING AUDIO SESSION PROP LISTENER! " +
                                       std::to_string(static_cast<int>(added)));
        }
    }

    std::uint32_t available = 0;
    const audio::Status read = session.getInputAvailable(available);
    if (read != audio::kNoErr)
        foundation::Log::write("ERROR GETTING INPUT AVAILABILITY! " + std::to_string(static_cast<int>(read)));
    audioInputAvailable_ = available != 0;

    activateAudioSession(true);
}

void SpeakHereController::initAudio() {
    recorder_ = std::make_unique<AQRecorder>();
    player_ = std::make_unique<AQPlayer>();
    player_->setRecorder(recorder_.get());
    player_->setDataFormat(makePlaybackFormat());
    // Comes after recorder and player exist, since from here on the session's events can reach
    // this controller.
    initAudioSession(makePlaybackFormat().sampleRate);
    playbackWasInterrupted_ = false;
    playbackWasPaused_ = false;
}

void SpeakHereController::sessionPropertyChanged(audio::SessionProperty property, const nlohmann::json& value) {
    // Older live controllers don't see the change; with none alive it is dropped.
    if (SpeakHereController* controller = sessionControllers().newest())
        controller->propertyListener(property, value);
}

void SpeakHereController::propertyListener(audio::SessionProperty property, const nlohmann::json& value) {
    switch (property) {
    case audio::SessionProperty::AudioRouteChange:
        // The reason is read but changes nothing: output goes back to the
        // loudspeaker after every route change.
        if (value.is_object())
            (void)value.find("OutputDeviceDidChange_Reason");
        AudioSessionListener::fixAudioRouteIfNeeded();
        break;
    case audio::SessionProperty::AudioInputAvailable: {
        // Only a non-zero number means an input is present; a missing or non-numeric value counts
        // as none.
        setAudioInputAvailable(value.is_number() && value.get<std::int64_t>() != 0);
        AudioSessionListener::getAudioRoute();
        setCorrectSessionType(false);
        // Told last, so the delegate finds the new availability and session type in place. The
        // locked pointer keeps it alive during the call.
        if (auto delegate = delegate_.lock())
            delegate->audioInputChanged(*this);
        break;
    }
    }
}
