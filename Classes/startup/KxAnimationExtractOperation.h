#pragma once

// First-run job: the character's frame archive (an app resource) unpacked
// through a work folder in the temporary folder into the full-size frame
// folder under the storage root. Its progress follows the extractor's
// progress notifications, which arrive on the main thread; the extraction
// itself runs on the job's thread (KxOperation).
//
// The paths are decided when the job is made (on the main thread), so the
// job's thread reads no shared engine state.

#include <memory>
#include <optional>
#include <string>

#include "KxMarketing/Utils/KxOperation.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/NotificationCenter.h"

class KxAnimationExtractOperation : public KxOperation {
public:
    static constexpr const char* kName = "Animation extract task";
    static constexpr const char* kWorkFolderName = "Extract7z";

    explicit KxAnimationExtractOperation(float jobWeight);

    bool executeTask() override { return extractAnimationFrames(); }
    bool extractAnimationFrames();
    // Takes the extractor's "7zprogress" figure as the job's progress.
    void animationExtractProgress(const foundation::Notification& notification);
    // Stops following the extractor's progress.
    void cleanAfterConvert();

    // The device's frame folder with "Low" taken out of its name: the
    // full-size folder, which the half-size job reads on low-resolution
    // phones; the frame folder itself elsewhere.
    static std::string getExtractDestinationPath();
    // "AnimationsZibboIpad.7z" on tablets, else "AnimationsZibbo.7z".
    static std::string getAnimationsFileName();
    // The temporary folder / "Extract7z".
    static std::string workFolderPath();
    // What `frameFolder` lacks of what this device's preparation puts there,
    // in a few words; nothing when it is whole: every folder and file the
    // archive lists, each file of the size listed, or, for the frames the
    // half-size job made (`halfSize`), each file of an animation's folder
    // under its name and not emptied. Cheap enough for every start: the
    // archive's headers and one stat(2) per listed entry, no file read.
    // When the archive cannot be listed, a frame folder with anything in it
    // counts as whole.
    static std::optional<std::string> missingFromFrameFolder(const std::string& frameFolder, bool halfSize);

    const std::string& archivePath() const { return archivePath_; }
    const std::string& destinationPath() const { return destinationPath_; }

private:
    // The extraction through temporary folder / "Extract7z" into the destination.
    foundation::ErrorOr<void> extractThroughWorkFolder() const;

    std::string archivePath_;
    std::string destinationPath_;
    bool isFrameFolder_;  // the device's frame folder (not the half-size job's source)
    foundation::ObserverToken progressToken_;
};

// `folder` with every "Low" removed from its last component ("AnimationsZibbo"
// for ".../AnimationsZibboLow/"); the folders above it stay as they are.
std::string withoutLowInFolderName(const std::string& folder);
