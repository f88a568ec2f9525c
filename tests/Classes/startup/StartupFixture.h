#pragma once

// Small generated resources for the first-run preparation: a frame archive
// of a few frames, a couple of short sounds made the way the app's own are,
// and the helpers that wait for the preparation on the main loop.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/JpegEncoder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"
#include "tools/zibbo-art/ZibboArchive.h"
#include "tools/zibbo-art/ZibboSounds.h"

namespace startuptest {

namespace fs = std::filesystem;

// A phone frame of 640 x 1024 pixels in three bands: red rows 0-63, green
// rows 64-959, blue rows 960-1023 (halved and cut: green at the top).
inline std::string phoneFrameJpeg() {
    auto image = ui::drawImage({640, 1024}, true, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::rgb255(255, 0, 0));
        ctx.fillRect({0, 0, 640, 64});
        ctx.setFillColor(ui::Color::rgb255(0, 255, 0));
        ctx.fillRect({0, 64, 640, 896});
        ctx.setFillColor(ui::Color::rgb255(0, 0, 255));
        ctx.fillRect({0, 960, 640, 64});
    });
    return media::JpegEncoder::encode(*image, 0.9).value();
}

// An overlay picture with transparency, 100 x 60 pixels.
inline std::string overlayPng() {
    auto image = ui::drawImage({100, 60}, false, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::rgb255(250, 200, 0));
        ctx.fillRect({10, 10, 80, 40});
    });
    return image->pngData();
}

struct ArchiveFile {
    std::string name;
    std::string data;
};

// The frames of the fixture archive: two animations, an overlay and a
// layout file.
inline std::vector<ArchiveFile> fixtureFrames() {
    const std::string frame = phoneFrameJpeg();
    return {{"blink/blink0001.jpg", frame},
            {"blink/blink0002.jpg", frame},
            {"bubble/bubble01.png", overlayPng()},
            {"talk/talk0001.jpg", frame},
            {"talk/rects.json", "{\"r\": [1, 2]}"}};
}

inline void writeArchive(const fs::path& path, const std::vector<ArchiveFile>& files) {
    zibboart::SevenZipWriter writer(path);
    std::vector<std::string> folders;
    for (const auto& f : files) {
        std::string folder = f.name.substr(0, f.name.find('/'));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            writer.addFolder(folder);
        }
        writer.addFile(f.name, f.data.data(), f.data.size());
    }
    writer.close();
}

// A short compressed sound made like the app's own: mono at a rate that
// divides 44100 Hz.
inline void writeSound(const fs::path& path, int rate, double seconds) {
    zibboart::Sound s;
    s.name = path.stem().string();
    s.sampleRate = rate;
    s.samples.resize(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    zibboart::writeM4a(s, path);
}

// A resource folder for one test, restored afterwards.
class FixtureResources {
public:
    FixtureResources() : previous_(foundation::AppHome::resources()) {
        foundation::AppHome::setResources(dir_.path());
    }
    ~FixtureResources() { foundation::AppHome::setResources(previous_); }
    const fs::path& path() const { return dir_.path(); }

    void addPhoneArchive(const std::vector<ArchiveFile>& files = fixtureFrames()) {
        writeArchive(dir_.path() / "AnimationsZibbo.7z", files);
    }
    void addSound(const std::string& name, int rate = 22050, double seconds = 0.3) {
        fs::create_directories(dir_.path() / "SoundsM4A");
        writeSound(dir_.path() / "SoundsM4A" / (name + ".m4a"), rate, seconds);
    }
    void addGarbageSound(const std::string& name) {
        fs::create_directories(dir_.path() / "SoundsM4A");
        zbtest::writeFile(dir_.path() / "SoundsM4A" / (name + ".m4a"), "not a sound at all");
    }

private:
    zbtest::TempDir dir_;
    fs::path previous_;
};

using zbtest::namesIn;

inline void closeAlerts() {
    for (const auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
}

}  // namespace startuptest
