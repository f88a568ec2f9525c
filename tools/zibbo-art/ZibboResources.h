#pragma once

// Generates all of Zibbo's resources into a folder:
//   AnimationsZibbo.7z       phone frames, 640 x 1024 JPEG, one folder per animation
//   AnimationsZibboIpad.7z   tablet frames, 768 x 1024 JPEG, the same folders
//   SoundsM4A/<name>.m4a     every animation sound, AAC
//   the screen images        (ZibboImages.h)
//   ZibboTouchZones.json     where the body parts are, per device family
//   voice_sample.wav         a short synthesised voice for the headless run
//   glimmertune.m4v          the promo music video (ZibboPromoMovie.h)

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zibboart {

inline constexpr const char* kPhoneArchiveName = "AnimationsZibbo.7z";
inline constexpr const char* kTabletArchiveName = "AnimationsZibboIpad.7z";
inline constexpr const char* kSoundsFolderName = "SoundsM4A";
inline constexpr const char* kVoiceSampleName = "voice_sample.wav";
inline constexpr const char* kTouchZonesName = "ZibboTouchZones.json";
inline constexpr int kJpegQuality = 85;

struct GenerateOptions {
    bool frames = true;
    bool sounds = true;
    bool images = true;
    bool movie = true;
    int threads = 0;  // 0: as many as the machine has, at most 4
    std::function<void(const std::string&)> log;
};

struct GenerateReport {
    std::vector<std::string> files;  // paths relative to the output folder
    int framesTotal = 0;             // frames in each archive
    int framesDrawn = 0;             // distinct poses drawn
    double seconds = 0;
};

// Throws std::runtime_error when something cannot be written.
GenerateReport generateResources(const std::filesystem::path& outDir, const GenerateOptions& options = {});

// Writes one contact sheet PNG per animation ("<folder>.png") into outDir.
std::vector<std::filesystem::path> writeContactSheets(const std::filesystem::path& outDir);

}  // namespace zibboart
