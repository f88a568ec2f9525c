#pragma once

// First-run job of low-resolution phones: every frame of the full-size
// frame folder converted to half size (full-screen frames to 320 x 480 JPEG,
// overlay pictures to half-size PNG) in a work folder in the temporary
// folder, which then becomes the device's frame folder. The full-size folder
// is deleted once converted. Runs on its own thread (KxOperation) after the
// extraction job.

#include <filesystem>
#include <string>

#include "KxMarketing/Utils/KxOperation.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/ui/Image.h"

class KxAnimationConvertToLowResOperation : public KxOperation {
public:
    static constexpr const char* kName = "Convert anim to low res task";
    static constexpr float kJobWeight = 12.0f;
    static constexpr const char* kWorkFolderName = "AnimLowRes";
    static constexpr double kJpegQuality = 0.4;

    // Takes the device's frame folder as it is now (main thread).
    KxAnimationConvertToLowResOperation();

    bool executeTask() override { return convertFilesFor3GSThread(); }
    bool convertFilesFor3GSThread();

    // The image re-rendered upright at the screen scale (2 on a retina
    // screen, else 1) into a premultiplied ARGB bitmap.
    static ui::ImagePtr normalize(const ui::Image& image);
    // One file of the full-size folder at `target`: ".csv", ".txt" and
    // ".json" copied; "sprocketToilet" and "bubble" pictures at half size as
    // PNG; any other image as a 320 x 480 JPEG of quality 0.4 (the frame
    // scaled to 320 x 512, its top 32 rows cut). False when the source is no
    // readable image or the file cannot be written.
    static bool convertImageFileFor3GS(const std::string& source, const std::string& target);

    // "Animations" and its storage path.
    static std::string getAnimationsLowFolderName();
    static std::string getAnimationsLowFolder();
    // The temporary folder / "AnimLowRes".
    static std::string workFolderPath();

    // upgradeSrcFolder when set, else the device's frame folder.
    std::string sourceDirectory() const;
    const std::string& upgradeSrcFolder() const { return upgradeSrcFolder_; }
    // A folder whose converted frames are merged into the existing frame
    // folder instead of replacing it.
    void setUpgradeSrcFolder(const std::string& folder) { upgradeSrcFolder_ = folder; }

protected:
    // Creates one animation's folder in the work folder, or says why not.
    virtual foundation::ErrorOr<void> createEntryFolder(const std::filesystem::path& folder);

private:
    std::string frameFolder_;
    std::string upgradeSrcFolder_;
};
