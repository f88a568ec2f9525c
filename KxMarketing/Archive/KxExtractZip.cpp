#include "KxMarketing/Archive/KxExtractZip.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "KxMarketing/Archive/KxArchiveDestination.h"
#include "KxMarketing/Archive/KxArchivePaths.h"
#include "KxMarketing/Archive/ZipFile.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/WorkerThreads.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 16384;
// Link entries are written as plain files holding the link's target; a
// target longer than this is no link.
constexpr std::size_t kMaxLinkTarget = 4096;

// A file that cannot be deleted, created, written or moved.
class FileWriteException : public std::runtime_error {
public:
    explicit FileWriteException(const std::string& reason) : std::runtime_error(reason) {}
    static constexpr const char* name = "FileWriteException";
};

// Thread priority 0..1 (0.5 normal) as a nice value of the calling thread.
void setCurrentThreadPriority(double priority) {
    int nice = static_cast<int>(std::lround((0.5 - priority) * 40.0));
    if (nice < -20) nice = -20;
    if (nice > 19) nice = 19;
    auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // Raising the priority needs privileges; a refusal leaves it as it is.
    ::setpriority(PRIO_PROCESS, tid, nice);
}

bool isFolderEntry(const FileInZipInfo& info) { return !info.name.empty() && info.name.back() == '/'; }

// The target of a link entry, the current entry of `zip`: small, checked
// against its size and CRC like any entry.
std::string readLinkTarget(ZipFile& zip, const FileInZipInfo& info, std::vector<char>& buffer) {
    std::string target;
    std::unique_ptr<ZipReadStream> stream = zip.readCurrentFileInZip();
    for (;;) {
        long got = stream->readDataWithBuffer(buffer.data(), buffer.size());
        if (got < 1) break;
        if (target.size() + static_cast<std::size_t>(got) > kMaxLinkTarget)
            throw ZipException("Link '" + info.name + "' is too long");
        target.append(buffer.data(), static_cast<std::size_t>(got));
    }
    stream->finishedReading();
    return target;
}

// A file being written: deleted unless it was moved into place (path cleared).
struct PartFile {
    explicit PartFile(fs::path p) : path(std::move(p)) {}
    ~PartFile() {
        if (path.empty()) return;
        std::error_code ec;
        fs::remove(path, ec);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    fs::path path;
};

// The path below the destination of each entry; a name that is absolute or
// climbs out refuses the zip.
std::vector<fs::path> checkedRelativePaths(const std::vector<FileInZipInfo>& infos) {
    std::vector<fs::path> relative;
    relative.reserve(infos.size());
    for (const auto& info : infos) {
        auto rel = KxArchivePaths::safeRelativePath(info.name);
        if (!rel) throw ZipException("Entry '" + info.name + "' leaves the destination folder");
        if (!isFolderEntry(info) && rel->empty()) throw ZipException("Entry '" + info.name + "' names no file");
        relative.push_back(*rel);
    }
    return relative;
}

// The target of each link entry (empty for the others); a link that leads
// outside refuses the zip.
std::vector<std::string> checkedLinkTargets(ZipFile& zip, const std::vector<FileInZipInfo>& infos,
                                            std::vector<char>& buffer) {
    std::vector<std::string> targets(infos.size());
    if (infos.empty()) return targets;
    zip.goToFirstFileInZip();
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].symbolicLink && !isFolderEntry(infos[i])) {
            targets[i] = readLinkTarget(zip, infos[i], buffer);
            if (!KxArchivePaths::linkStaysInside(infos[i].name, targets[i]))
                throw ZipException("Link '" + infos[i].name + "' leaves the destination folder");
        }
        if (i + 1 < infos.size() && !zip.goToNextFileInZip()) break;
    }
    return targets;
}

// What the destination already holds may not lead a file outside (a link
// there is never followed outside) nor stand in its way (a folder is never
// deleted to make room for a file).
void checkDestination(KxArchiveDestination& destination, const std::vector<FileInZipInfo>& infos,
                      const std::vector<fs::path>& relative) {
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (isFolderEntry(infos[i])) continue;
        const fs::path path = destination.root() / relative[i];
        if (!destination.folderInside(relative[i].parent_path()))
            throw FileWriteException("Cannot create file " + path.string());
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(path, ec)))
            throw FileWriteException("Cannot delete file " + path.string());
    }
}

// Writes the current entry of `zip` (a link as a plain file holding its
// target) under a name of its own, and puts it in the place of an older file
// only once it is whole, its size and CRC are right and the zip has gone on
// to its next entry: a damaged zip never replaces a file. `written` runs once
// the data is written. Answers whether there is a next entry.
bool writeEntry(ZipFile& zip, const FileInZipInfo& info, const std::string& linkTarget,
                KxArchiveDestination& destination, const fs::path& relative, std::vector<char>& buffer,
                const std::function<void()>& written) {
    const fs::path path = destination.root() / relative;
    const std::string shown = path.string();
    if (!destination.folderInside(relative.parent_path()) ||
        destination.makeFolders(relative.parent_path()).isError())
        throw FileWriteException("Cannot create file " + shown);

    PartFile part(foundation::uniqueSibling(path.parent_path() / "e", "unzip"));
    std::FILE* file = std::fopen(part.path.c_str(), "wbx");
    if (!file) throw FileWriteException("Cannot create file " + shown);
    struct Closer {
        std::FILE*& f;
        ~Closer() {
            if (f) std::fclose(f);
        }
    } closer{file};

    if (info.symbolicLink) {
        if (std::fwrite(linkTarget.data(), 1, linkTarget.size(), file) != linkTarget.size())
            throw FileWriteException("Cannot write to file, disk full");
    } else {
        std::unique_ptr<ZipReadStream> stream = zip.readCurrentFileInZip();
        for (;;) {
            long got = stream->readDataWithBuffer(buffer.data(), buffer.size());
            if (got < 1) break;
            if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), file) != static_cast<std::size_t>(got))
                throw FileWriteException("Cannot write to file, disk full");
        }
        stream->finishedReading();
    }
    written();

    const bool hasNext = zip.goToNextFileInZip();
    int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) throw FileWriteException("Cannot write to file, disk full");
    if (foundation::moveItem(part.path, path).isError()) throw FileWriteException("Cannot create file " + shown);
    part.path.clear();
    return hasNext;
}

}  // namespace

std::shared_ptr<KxExtractZip> KxExtractZip::initWithZIPPath(const std::string& zipPath, const std::string& destPath,
                                                            Completion completion) {
    return initWithZIPPath(zipPath, destPath, std::move(completion), nullptr);
}

std::shared_ptr<KxExtractZip> KxExtractZip::initWithZIPPath(const std::string& zipPath, const std::string& destPath,
                                                            Completion completion, const void* item) {
    return std::make_shared<KxExtractZip>(Passkey{}, zipPath, destPath, std::move(completion), item);
}

KxExtractZip::KxExtractZip(Passkey, const std::string& zipPath, const std::string& destPath, Completion completion,
                           const void* item)
    : onExtractionDone_(std::move(completion)), inPath_(zipPath), outPath_(destPath), item_(item) {}

KxExtractZip::~KxExtractZip() {
    backgroundObserver_.reset();
    terminateObserver_.reset();
}

// --- accessors ---

KxExtractZip::Completion KxExtractZip::onExtractionDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return onExtractionDone_;
}

void KxExtractZip::setOnExtractionDone(Completion completion) {
    std::lock_guard<std::mutex> lock(mutex_);
    onExtractionDone_ = std::move(completion);
}

std::string KxExtractZip::inPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inPath_;
}

void KxExtractZip::setInPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    inPath_ = path;
}

std::string KxExtractZip::outPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outPath_;
}

void KxExtractZip::setOutPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    outPath_ = path;
}

std::string KxExtractZip::tmpPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tmpPath_;
}

void KxExtractZip::setTmpPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    tmpPath_ = path;
}

// --- start and leaving the foreground ---

void KxExtractZip::startExtracting() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<KxExtractZip> weak = weak_from_this();
    backgroundObserver_ = center.addObserver(
        foundation::AppLifecycle::kDidEnterBackgroundNotification, nullptr,
        foundation::bindWeak(weak,
                             [](auto& self, const foundation::Notification& n) { self.appDidEnterBackground(n); }));
    terminateObserver_ = center.addObserver(
        foundation::AppLifecycle::kWillTerminateNotification, nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification& n) { self.appWillTerminate(n); }));
    foundation::WorkerThreads::shared().post([self = shared_from_this()] { self->extractFileInBackground(); });
}

void KxExtractZip::appCleanup() {
    backgroundObserver_.reset();
    terminateObserver_.reset();
    cancelledByAppExit_.store(true);
    extractingFailedWithError(foundation::Error{kSuspendedDomain, kSuspendedCode, kSuspendedDomain});
}

void KxExtractZip::appWillTerminate(const foundation::Notification&) { appCleanup(); }

void KxExtractZip::appDidEnterBackground(const foundation::Notification&) { appCleanup(); }

// --- progress ---

void KxExtractZip::notifyProgressUpdate(float progress) {
    const void* object = item();
    if (!object) return;
    foundation::NotificationCenter::defaultCenter().post(kProgressNotification, object,
                                                         nlohmann::json{{kProgressKey, progress}});
}

void KxExtractZip::updateProgress(float progress) {
    if (cancelAndLock_.load() || isDone_.load()) return;
    if (progress - lastProgress_.load() < 0.05f) return;
    lastProgress_.store(progress);
    foundation::TaskRunner::main().post(
        [self = shared_from_this(), progress] { self->notifyProgressUpdate(progress); });
}

// --- completion (main thread) ---

void KxExtractZip::deleteZip() {
    std::error_code ec;
    fs::remove(inPath(), ec);
}

void KxExtractZip::removeTmpPathFiles() {
    std::string tmp = tmpPath();
    if (tmp.empty()) return;
    std::error_code ec;
    fs::remove_all(tmp, ec);
}

void KxExtractZip::extractingFailedWithError(const foundation::Error& error) {
    if (isDone_.load()) return;
    isDone_.store(true);
    auto keepAlive = shared_from_this();
    removeTmpPathFiles();
    if (cancelAndLock_.load()) {
        deleteZip();
        setOnExtractionDone(nullptr);
        return;
    }
    if (!cancelledByAppExit_.load()) deleteZip();
    Completion block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block = std::move(onExtractionDone_);
        onExtractionDone_ = nullptr;
    }
    if (block) block(error);
}

void KxExtractZip::doneExtracting(const std::string&) {
    if (isDone_.load()) return;
    isDone_.store(true);
    auto keepAlive = shared_from_this();
    deleteZip();
    Completion block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block = std::move(onExtractionDone_);
        onExtractionDone_ = nullptr;
    }
    if (!cancelAndLock_.load() && block) block(std::nullopt);
}

// --- the worker ---

void KxExtractZip::extractFileInBackground() {
    setCurrentThreadPriority(0.3);

    const std::string out = outPath();
    std::string target = out;
    const std::string staging = tmpPath();
    if (!staging.empty()) {
        std::error_code ec;
        fs::remove_all(staging, ec);
        target = staging;
    }

    std::optional<foundation::Error> failure;
    try {
        ZipFile zip(inPath(), ZipFile::Mode::Unzip);
        std::vector<FileInZipInfo> infos = zip.listFileInZipInfos();
        std::vector<char> buffer(kBufferSize);

        // Every entry is checked before anything is written: names and link
        // targets come from outside, and one that leaves the target refuses
        // the whole zip; so does what the target already holds in the way.
        const std::vector<fs::path> relative = checkedRelativePaths(infos);
        const std::vector<std::string> linkTargets = checkedLinkTargets(zip, infos, buffer);
        KxArchiveDestination destination(target);
        checkDestination(destination, infos, relative);

        if (!infos.empty()) {
            zip.goToFirstFileInZip();
            for (std::size_t i = 0; i < infos.size(); ++i) {
                if (isDone_.load() || cancelAndLock_.load()) break;
                const bool hasNext =
                    isFolderEntry(infos[i])
                        ? zip.goToNextFileInZip()
                        : writeEntry(zip, infos[i], linkTargets[i], destination, relative[i], buffer, [&] {
                              updateProgress(static_cast<float>(i) / static_cast<float>(infos.size()));
                          });
                if (!hasNext) break;
            }
        }

        if (!isDone_.load() && !cancelAndLock_.load() && !tmpPath().empty()) {
            if (!KxUtils::moveDirectoryContentOfPath(staging, out))
                throw FileWriteException("Cannot move temp to out path " + out);
            std::error_code ec;
            fs::remove_all(staging, ec);
            setTmpPath("");
        }
    } catch (const ZipException& e) {
        failure = foundation::Error{kErrorDomain, kErrorZip, e.what()};
    } catch (const std::exception& e) {
        failure = foundation::Error{kErrorDomain, kErrorOther, e.what()};
    } catch (...) {
        failure = foundation::Error{kErrorDomain, kErrorOther, "Unknown failure"};
    }

    auto self = shared_from_this();
    if (failure) {
        foundation::TaskRunner::main().post([self, error = *failure] { self->extractingFailedWithError(error); });
    } else {
        foundation::TaskRunner::main().post([self, out] { self->doneExtracting(out); });
    }
}
