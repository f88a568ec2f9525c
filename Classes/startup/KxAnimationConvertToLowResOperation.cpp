/*
 * Shrinks a folder of animation frames, one subfolder per animation, and puts the result where the
 * device's frame folder belongs. convertFilesFor3GSThread() lists the source, has
 * convertImageFileFor3GS() copy, halve or re-encode each file into a work folder, deletes the
 * source and then moves the work folder over. The extraction must have filled the source before
 * this runs, and an upgrade folder must be set by then too, since it decides both what is read and
 * how the result is moved. The first failure ends the run with its reason logged and stored.
 */
#include "Classes/startup/KxAnimationConvertToLowResOperation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/KxAnimationExtractOperation.h"
#include "Classes/startup/KxPreparationFolders.h"
#include "Classes/startup/KxPreparedFiles.h"
#include "Classes/recording/KxVideoConverter.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/media/JpegEncoder.h"
#include "platform/ui/GraphicsContext.h"

namespace fs = std::filesystem;

namespace {

// The entries of a folder in name order; empty when it cannot be listed.
std::vector<fs::path> listFolder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// A path ending in "/" has an empty last component, so its parent is the same folder without the
// slash: "/a/b/" gives "/a/b", and "/a/b" stays as it is.
std::string withoutTrailingSlash(const std::string& path) {
    fs::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.string();
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

KxAnimationConvertToLowResOperation::KxAnimationConvertToLowResOperation()
    : KxOperation(kName, kJobWeight), frameFolder_(SoundAnimation::getAnimationsFolderFullPath()) {}

std::string KxAnimationConvertToLowResOperation::getAnimationsLowFolderName() { return "Animations"; }

std::string KxAnimationConvertToLowResOperation::getAnimationsLowFolder() {
    return KxStorageUtil::storegePath(getAnimationsLowFolderName());
}

std::string KxAnimationConvertToLowResOperation::workFolderPath() { return KxUtils::tempPath(kWorkFolderName); }

std::string KxAnimationConvertToLowResOperation::sourceDirectory() const {
    return upgradeSrcFolder_.empty() ? frameFolder_ : upgradeSrcFolder_;
}

foundation::ErrorOr<void> KxAnimationConvertToLowResOperation::createEntryFolder(const fs::path& folder) {
    return foundation::createFolders(folder);
}

// Sizes are rounded to whole pixels first and then turned back into points, so that the bitmap has
// no partly covered edge: 100.3 points at scale 2 are 200.6, so 201 pixels, drawn as 100.5 points.
// An image that rounds to no pixels gives null.
ui::ImagePtr KxAnimationConvertToLowResOperation::normalize(const ui::Image& image) {
    const double s = KxUtils::isRetinaDisplay() ? 2.0 : 1.0;
    const ui::Size size = image.size();
    const ui::Size pixels{std::round(size.width * s), std::round(size.height * s)};
    if (pixels.width <= 0 || pixels.height <= 0) return nullptr;
    return ui::drawImage({pixels.width / s, pixels.height / s}, false, s, [&](ui::GraphicsContext& ctx) {
        image.drawInRect(ctx, {0, 0, pixels.width / s, pixels.height / s});
    });
}

bool KxAnimationConvertToLowResOperation::convertImageFileFor3GS(const std::string& source,
                                                                 const std::string& target) {
    if (endsWith(source, ".csv") || endsWith(source, ".txt") || endsWith(source, ".json")) {
        // A layout file of a few lines, written whole or not at all.
        const auto bytes = foundation::readFile(source);
        return bytes.hasValue() &&
               foundation::writeFileAtomically(target, *bytes, 0644, foundation::Durability::Unsynced).hasValue();
    }
    ui::ImagePtr image = ui::Image::withContentsOfFile(source);
    if (!image) return false;

    // The whole path is searched, not just the file name, so a picture also counts as an overlay
    // when its folder carries one of these words.
    if (source.find("sprocketToilet") != std::string::npos || source.find("bubble") != std::string::npos) {
        ui::ImagePtr normal = normalize(*image);
        if (!normal) return false;
        // Halves are rounded to whole points: a width of 75 becomes 38.
        const ui::Size half{std::round(normal->size().width / 2), std::round(normal->size().height / 2)};
        ui::ImagePtr small = KxVideoConverter::resizedImage(*normal, half, {0, 0, half.width, half.height},
                                                            ui::Transform::identity(), KxInterpolationQuality::Medium);
        return small && small->writePNG(target).hasValue();
    }
    ui::ImagePtr frame = KxVideoConverter::resizedImage(*image, {320, 480}, {0, 0, 320, 512},
                                                        ui::Transform::identity(), KxInterpolationQuality::Medium);
    if (!frame) return false;
    const auto jpeg = media::JpegEncoder::encode(*frame, kJpegQuality);
    if (!jpeg) return false;
    // Written whole or not at all; as the half-size pictures (writePNG), not
    // waiting for the disk.
    return foundation::writeFileAtomically(target, *jpeg, 0644, foundation::Durability::Unsynced).hasValue();
}

// Builds the complete result in the work folder before the frame folder is touched, so a failed
// conversion leaves the source in place and, unless it is the source itself, the frame folder as
// it was. Progress and the prepared record follow the same order: folders converted, then moved,
// then recorded.
bool KxAnimationConvertToLowResOperation::convertFilesFor3GSThread() {
    // Lets each failing step log its reason, store it for the job and return false in one
    // statement.
    auto fail = [this](const std::string& why) {
        foundation::Log::write(why);
        setFailureReason(why);
        return false;
    };
    const fs::path work = workFolderPath();
    std::error_code ec;
    // Only a folder of its own is emptied; anything else there is kept aside.
    if (auto cleared = KxPreparationFolders::clearForFolder(work, KxPreparationFolders::Links::KeptAside);
        cleared.isError())
        return fail(cleared.error().message);
    // Frames left by an interrupted run would otherwise be moved into the frame folder along with
    // the new ones.
    fs::remove_all(work, ec);
    if (auto made = KxPreparationFolders::makeFolder(work, KxPreparationFolders::Links::KeptAside); made.isError())
        return fail(made.error().message);

    // The full-size frames lie beside the low-resolution folder under the name without "Low": for
    // ".../AnimationsZibboLow" the source is ".../AnimationsZibbo". An upgrade folder's name goes
    // through the same change.
    const fs::path source = withoutLowInFolderName(sourceDirectory());
    const std::vector<fs::path> entries = listFolder(source);
    if (entries.empty()) {
        fs::remove_all(source, ec);
        return fail("no animations in " + source.string());
    }
    size_t converted = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const fs::path entryFolder = work / entries[i].filename();
        // An animation that cannot get its folder would be missing from the
        // result: the job fails rather than report an incomplete folder.
        if (auto made = createEntryFolder(entryFolder); made.isError()) return fail(made.error().message);
        for (const auto& file : listFolder(entries[i])) {
            // One bad file fails the whole job, while the source is still there, as it is deleted
            // only after the loop.
            if (!convertImageFileFor3GS(file.string(), (entryFolder / file.filename()).string()))
                return fail("half-size conversion failed: " + file.filename().string());
            ++converted;
        }
        // Progress counts animation folders, not files: the third of 12 gives 0.25, however many
        // frames it held.
        updateProgress(static_cast<float>(i + 1) / static_cast<float>(entries.size()));
    }
    // With no "Low" in its name the source can be the frame folder itself, so it goes before the
    // result is moved in. From here on the converted frames exist only in the work folder.
    fs::remove_all(source, ec);
    // Entries without files inside get this far; the check keeps a set of empty folders from
    // taking the frame folder's place.
    if (converted == 0) return fail("no frame to convert in " + source.string());
    if (auto cleared = KxPreparationFolders::clearForFolder(withoutTrailingSlash(frameFolder_),
                                                            KxPreparationFolders::Links::Followed);
        cleared.isError())
        return fail(cleared.error().message);
    const std::string movedAway = "cannot move the half-size frames to " + frameFolder_;
    if (!upgradeSrcFolder_.empty()) {
        if (!KxStorageUtil::moveAndReplaceFrom(work.string(), frameFolder_)) return fail(movedAway);
    } else if (auto moved = LZMAExtractor::moveFile(work.string(), withoutTrailingSlash(frameFolder_));
               moved.isError()) {
        // The error's code is read as an errno value to get its text.
        return fail(movedAway + ": " + std::strerror(static_cast<int>(moved.error().code)));
    }
    // Reached only after a successful move. The extraction job records its output itself only when
    // it unpacks straight into the device's frame folder, so the half-size frames are recorded
    // here.
    KxPreparedFiles::recordPrepared(withoutTrailingSlash(frameFolder_));
    return true;
}
