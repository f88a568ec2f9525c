#include "Classes/character/PurrvoViewController.h"

#include "Classes/character/SoundAnimation.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

void PurrvoViewController::setAppRecordSampleRate() {
    ::setAppRecordSampleRate(kRecordSampleRate);
    AQPlayer::setUpsampleFactor(playbackUpsampleFactor());
}

std::string PurrvoViewController::getAnimationStartImagePath() {
    auto frames = SoundAnimation::getImagesFromFolder("talk", "jpg");
    if (frames.empty()) frames = SoundAnimation::getImagesFromFolder("talk", "png");
    return frames.empty() ? std::string() : frames.front();
}

void PurrvoViewController::resetAnimationStartImage() {
    SoundAnimation::setAnimationStartImagePath(getAnimationStartImagePath());
}

void PurrvoViewController::viewDidLoad() {
    view()->setFrame(ui::Screen::bounds());
    view()->setBackgroundColor(ui::Color{0, 0, 0, 1});
    resetAnimationStartImage();
    animatedView_ = std::make_shared<ui::ImageView>(SoundAnimation::animationStartImage());
    animatedView_->setFrame(view()->bounds());
    view()->addSubview(animatedView_);
}
