/*
 * Turns the compressed sounds of a resource folder into WAV files and puts them where the app
 * reads its sounds. The files gather in a work folder under the temporary folder, which is moved
 * or merged into the sounds folder only after every conversion has succeeded. A run that stops
 * early leaves its finished WAVs in the work folder, and a later run skips those. The content
 * record is written last, over the folder in its final place. A separate check compares the sounds
 * folder with the same resource list without changing anything.
 */
#include "Classes/startup/KxSoundsConvertOperation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/KxPreparationFolders.h"
#include "Classes/startup/KxPreparedFiles.h"
#include "Classes/voice/ConvertAudioUtils.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

// The resources of one type in a resource folder, in name order.
std::vector<fs::path> resourcesOfType(const std::string& folder, const std::string& extension) {
    // A folder that cannot be opened gives an empty list, since the loop stops on the first
    // iteration error. Directory order is unspecified, so the sort is what makes the conversion
    // order, and the first sound reported missing, repeatable.
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(foundation::AppHome::resources() / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Kept apart from `ec`, which ends the loop: an entry whose type cannot be read is skipped
        // and the rest are still listed.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == "." + extension) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Conversions interrupted with the process leave their unfinished output
// under a hidden name; it is not a sound and must not reach the sounds folder.
void removeUnfinishedOutput(const fs::path& workFolder) {
    // The paths are collected first and removed afterwards, because whether a running directory
    // iterator notices removals is unspecified.
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".")) stale.push_back(it->path());
    for (const auto& p : stale) fs::remove_all(p, ec);
}

}  // namespace

std::string KxSoundsConvertOperation::soundResourcesFileName() {
    return SoundAnimation::getFolderNameForUncompressedSound();
}

std::string KxSoundsConvertOperation::soundResourcesPath() {
    return SoundAnimation::getPathForUncompressedSound(std::nullopt);
}

// Stops at the first sound that is absent or too short, so the answer names one sound even when
// several are lacking. An empty resource list passes as soon as the sounds folder exists.
std::optional<std::string> KxSoundsConvertOperation::missingFromSoundsFolder(const std::string& resourceFolder) {
    const fs::path folder = soundResourcesPath();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return "no sounds folder";
    for (const fs::path& sound : resourcesOfType(resourceFolder, "m4a")) {
        const std::string wav = sound.stem().string() + ".wav";
        struct stat st {};
        // stat follows links, so a link to a regular file counts as the sound, while a folder or a
        // dangling link does not.
        if (::stat((folder / wav).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "no sound \"" + wav + "\"";
        // The bound is inclusive: a file of exactly 44 bytes holds no samples and is reported, one
        // of 45 bytes passes.
        if (st.st_size <= kWavHeaderSize)
            return "the sound \"" + wav + "\" of " + std::to_string(st.st_size) + " bytes, no more than a header";
    }
    return std::nullopt;
}

std::string KxSoundsConvertOperation::workFolderPath() { return KxUtils::tempPath(kWorkFolderName); }

foundation::ErrorOr<void> KxSoundsConvertOperation::moveFile(const std::string& source, const std::string& target) {
    return foundation::moveIntoPlace(source, target);
}

// Reduces the result of convertSounds to the bool that executeTask returns. The reason is not
// lost: its message goes to the log and the whole error to setFailure.
bool KxSoundsConvertOperation::convertCompressedSoundsToWAVE(const std::string& resourceFolder, bool append) {
    const auto converted = convertSounds(resourceFolder, append);
    if (converted.hasValue()) return true;
    foundation::Log::write(converted.error().message);
    setFailure(converted.error());
    return false;
}

foundation::ErrorOr<void> KxSoundsConvertOperation::convertSounds(const std::string& resourceFolder, bool append) {
    auto failed = [](std::string why) { return foundation::Error{kErrorDomain, 1, std::move(why)}; };
    const fs::path work = workFolderPath();
    // An existing folder keeps what it holds; anything else there is kept aside.
    ZB_TRY(KxPreparationFolders::makeFolder(work, KxPreparationFolders::Links::KeptAside));
    // Must come before the work folder is moved, or the hidden leftovers would travel with it into
    // the sounds folder.
    removeUnfinishedOutput(work);

    const std::vector<fs::path> sounds = resourcesOfType(resourceFolder, "m4a");
    const size_t n = sounds.size();
    for (size_t i = 0; i < n; ++i) {
        const fs::path target = work / (sounds[i].stem().string() + ".wav");
        // ConvertToWAV writes under a temporary name and renames on success,
        // so a WAV here is always a whole one.
        std::error_code ec;
        // A sound converted by an earlier run is skipped but still counts towards the progress
        // below.
        if (!fs::exists(target, ec)) {
            if (auto done = ConvertAudioUtils::ConvertToWAV(sounds[i].string(), target.string()); done.isError())
                return failed("sound conversion failed: " + sounds[i].filename().string() + ": " +
                              done.error().message);
        }
        // Reports the share before this sound, so four sounds give 0, 0.25, 0.5 and 0.75. With no
        // sounds the loop does not run and nothing is divided by zero.
        updateProgress(static_cast<float>(i) / static_cast<float>(n));
    }
    // A sounds folder that lacks a sound is replaced whole; a file in its place is kept aside.
    ZB_TRY(KxPreparationFolders::clearForFolder(soundResourcesPath(), KxPreparationFolders::Links::Followed));
    const std::string movedAway = "cannot move the converted sounds to " + soundResourcesPath();
    // The merge answers only yes or no, so its failure carries no system reason. The move returns
    // an error whose code is read as an errno value for strerror.
    if (append) {
        if (!KxStorageUtil::moveAndReplaceFrom(work.string(), soundResourcesPath())) return failed(movedAway);
    } else if (auto moved = moveFile(work.string(), soundResourcesPath()); moved.isError()) {
        return failed(movedAway + ": " + std::strerror(static_cast<int>(moved.error().code)));
    }
    // Runs after the move or merge, so the record describes the folder as the next start finds it,
    // including sounds that were already there when appending.
    KxPreparedFiles::recordPrepared(soundResourcesPath());
    return {};
}
