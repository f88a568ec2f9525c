#pragma once

// First-run job: the compressed sounds shipped in the resource folder
// "SoundsM4A" become 16-bit WAV files in the storage folder "Sounds". The
// files are converted into a work folder in the temporary folder, which is
// then moved into place whole. Runs on its own thread (KxOperation).

#include <optional>
#include <string>

#include "KxMarketing/Utils/KxOperation.h"
#include "platform/foundation/ErrorOr.h"

class KxSoundsConvertOperation : public KxOperation {
public:
    static constexpr const char* kName = "Sound conversion aac to wav task";
    static constexpr float kJobWeight = 0.3f;
    static constexpr const char* kResourceFolder = "SoundsM4A";
    static constexpr const char* kWorkFolderName = "tmpSoundConvert";
    // The header of the WAV files the conversion writes.
    static constexpr long kWavHeaderSize = 44;

    KxSoundsConvertOperation() : KxOperation(kName, kJobWeight) {}

    bool executeTask() override { return convertCompressedSoundsToWAVE(kResourceFolder); }
    bool convertCompressedSoundsToWAVE(const std::string& resourceFolder) {
        return convertCompressedSoundsToWAVE(resourceFolder, false);
    }
    // Converts every "m4a" resource of the folder that has no WAV in the work
    // folder yet (a converted file appears there only once whole), then
    // moves the work folder to the sounds folder, or with `append` merges it
    // into the existing sounds folder.
    bool convertCompressedSoundsToWAVE(const std::string& resourceFolder, bool append);

    // "Sounds".
    static std::string soundResourcesFileName();
    // The storage folder of the sounds.
    static std::string soundResourcesPath();
    // What the sounds folder lacks of what the conversion of the resource
    // folder puts there, in a few words; nothing when it is whole: a folder
    // holding a WAV file for every compressed sound, each with samples after
    // its header (a converted sound's length is known only once decoded). One
    // stat(2) a sound, no file read.
    static std::optional<std::string> missingFromSoundsFolder(const std::string& resourceFolder = kResourceFolder);
    // The temporary folder / "tmpSoundConvert".
    static std::string workFolderPath();
    // Puts `source` in the place of `target`, creating the target's parent
    // folders: a copy and delete across file systems, and whatever was at
    // the target goes only once the source is in its place. A failure is
    // foundation::replaceItem's, with the system's reason.
    static foundation::ErrorOr<void> moveFile(const std::string& source, const std::string& target);

    // A failure of the job is an error of this domain saying why.
    static constexpr const char* kErrorDomain = "KxSoundsConvertOperation";

private:
    // The conversion and the move; the first failure says why.
    foundation::ErrorOr<void> convertSounds(const std::string& resourceFolder, bool append);
};
