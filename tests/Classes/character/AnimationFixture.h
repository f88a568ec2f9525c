#pragma once

// A small frame store of the test's own: folders of tiny JPEG (or PNG)
// frames whose grey level tells which frame it is, a delegate that notes
// what the animation tells it, and the session recorder switched on so that
// the frames handed to it can be read back.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/character/SoundAnimation.h"
#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"

namespace zbtest {

// Grey level of frame k (kept apart so that decoding cannot confuse them).
inline int greyOfFrame(int k) { return 3 * k; }

inline std::string greyJpeg(int grey) {
    const int w = 8, h = 8;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h), static_cast<unsigned char>(grey));
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, pixels.data(), w, 0, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 100, 0);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

inline std::string greyPng(int grey) {
    const double g = grey / 255.0;
    auto image = ui::drawImage({8, 8}, true, 1.0, [g](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::rgb(g, g, g));
        ctx.fillRect({0, 0, 8, 8});
    });
    return image->pngData();
}

struct AnimEvents {
    std::vector<std::string> sounds;
    int willPlayFrame = 0;
    int willPlayNextFrame = 0;
    int didFinish = 0;
};

class RecordingDelegate : public SoundAnimationDelegate {
public:
    bool handlesSounds = true;
    AnimEvents events;
    std::function<void(SoundAnimation&)> onFinish;

    bool handlesAnimationPlaySound() const override { return handlesSounds; }
    void animationPlaySound(const std::string& path) override { events.sounds.push_back(path); }
    void animationWillPlayFrame(SoundAnimation&) override { ++events.willPlayFrame; }
    void animationWillPlayNextFrame(SoundAnimation&) override { ++events.willPlayNextFrame; }
    void animationDidFinish(SoundAnimation& a) override {
        ++events.didFinish;
        if (onFinish) onFinish(a);
    }
};

class AnimationTest : public testing::Test {
protected:
    // The engine's class-wide state and the shared recorder come fresh with
    // the test's app context.
    void SetUp() override {
        SoundAnimation::setAnimationsBasePathOverride(base.path().string());
        recording = AnimRecording::sharedRecording();
        recording->startRecording();
        start = foundation::Clock::now();
    }

    // Writes `count` frames "0000.jpg", "0001.jpg", ... (last first, so that
    // creation order says nothing) into the folder of the current device.
    std::filesystem::path makeFolder(const std::string& name, int count, bool png = false) {
        const auto dir = std::filesystem::path(SoundAnimation::getAnimationsFolderFullPath()) / name;
        std::filesystem::create_directories(dir);
        for (int k = count - 1; k >= 0; --k) {
            char file[32];
            std::snprintf(file, sizeof file, "%04d.%s", k, png ? "png" : "jpg");
            writeFile(dir / file, png ? greyPng(greyOfFrame(k)) : greyJpeg(greyOfFrame(k)));
        }
        return dir;
    }

    // The frame an image shows, by its grey level; -1 for none.
    static int frameOf(const ui::ImagePtr& image) {
        if (!image) return -1;
        const double grey = image->pixelAt(0, 0).r * 255.0;
        return static_cast<int>(std::lround(grey / 3.0));
    }

    // The frame number of a frame path ("0007.jpg" -> 7).
    static int frameOfPath(const std::string& path) {
        return std::stoi(std::filesystem::path(path).stem().string());
    }

    // What the recorder got on the base layer since the test began.
    std::vector<AnimRecordingImage> recorded() const { return recording->getAnimationLayer(0, false); }
    std::vector<int> recordedFrames() const {
        std::vector<int> frames;
        for (const auto& e : recorded())
            if (e.imagePath) frames.push_back(frameOfPath(*e.imagePath));
        return frames;
    }

    static void run(double seconds) { foundation::RunLoop::main().runFor(seconds); }
    double elapsed() const { return foundation::Clock::now() - start; }

    TempDir base;
    std::shared_ptr<AnimRecording> recording;
    double start = 0;
};

}  // namespace zbtest
