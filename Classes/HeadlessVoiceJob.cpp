#include "Classes/HeadlessVoiceJob.h"

#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/audio/AudioInputQueue.h"

HeadlessVoiceJob::HeadlessVoiceJob(std::filesystem::path outDir) : outDir_(std::move(outDir)) {
    std::error_code ec;
    std::filesystem::create_directories(outDir_, ec);
    levels_.open(levelsPath());
    levels_ << "# one mouth level per 0.1 s of answer, one utterance a line\n";
    auto stopped = stopped_;
    token_ = foundation::NotificationCenter::defaultCenter().addObserver(
        "playbackQueueStopped", nullptr, [stopped](const foundation::Notification&) { *stopped = true; });
    recorder_ = std::make_unique<AQRecorder>();
}

HeadlessVoiceJob::~HeadlessVoiceJob() {
    stop();
    token_ = {};
}

void HeadlessVoiceJob::startListening() {
    if (audio::inputFileFinished()) {
        state_ = State::Done;
        return;
    }
    recorder_->finished = false;
    if (recorder_->startRecord((outDir_ / "microphone.caf").string()) != audio::kNoErr) {
        const std::string why = audio::inputFileError();
        error_ = "the microphone could not start" + (why.empty() ? std::string() : ": " + why);
        state_ = State::Done;
        return;
    }
    state_ = State::Listening;
}

void HeadlessVoiceJob::poll() {
    switch (state_) {
    case State::Idle:
        startListening();
        break;
    case State::Listening: {
        if (!recorder_->finished.load() && !audio::inputFileFinished()) break;
        recorder_->stopRecord();
        SoundProcessing& processor = recorder_->processor();
        if (processor.outputLength() == 0) {
            state_ = State::Done;
            break;
        }
        for (int i = 0; i < processor.talkBinsFilled(); ++i) levels_ << (i ? " " : "") << processor.talkBin(i);
        levels_ << "\n";
        levels_.flush();
        *stopped_ = false;
        player_ = std::make_unique<AQPlayer>();
        player_->setRecorder(recorder_.get());
        player_->setupWithSoundProcessing(&processor);
        if (player_->startQueue(false) != audio::kNoErr) {
            error_ = "the answer could not be played";
            state_ = State::Done;
            break;
        }
        state_ = State::Answering;
        break;
    }
    case State::Answering:
        if (!stopped_->load()) break;
        player_.reset();
        ++answered_;
        recorder_->processor().reset(true);
        startListening();
        break;
    case State::Done:
        break;
    }
}

void HeadlessVoiceJob::stop() {
    if (state_ == State::Listening && recorder_) recorder_->stopRecord();
    player_.reset();
    state_ = State::Done;
}
