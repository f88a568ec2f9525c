#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

// One zip extraction job: unpacks every entry of a zip file into a folder on
// a background thread of lowered priority, deletes the zip, and calls the
// completion once on the main thread, with no error or with an error.
// Leaving the foreground (or terminating: ui::Application's notifications)
// fails the job at once with "App suspended." 77000 and keeps the zip for a
// later attempt.
//
// The caller keeps the job until its completion has run. Entries whose names
// are absolute or climb out with "..", and links that point outside the
// destination, make the zip count as damaged (error 2) before anything is
// written; so does a link already in the destination that would lead an
// entry outside, and an existing folder in the place of a file (error 1),
// which is never deleted to make room for it. Every entry must have the size
// and CRC its zip declares (else error 2); it is written under a temporary
// name and replaces an older file of its name only once it is whole.
class KxExtractZip : public std::enable_shared_from_this<KxExtractZip> {
    struct Passkey {};

public:
    using Completion = std::function<void(const foundation::OptError& error)>;

    static constexpr const char* kErrorDomain = "com.vandrel.extract";
    static constexpr long kErrorOther = 1;    // a file could not be deleted, created, written or moved
    static constexpr long kErrorZip = 2;      // the zip is missing, damaged or unreadable
    static constexpr const char* kSuspendedDomain = "App suspended.";
    static constexpr long kSuspendedCode = 77000;
    static constexpr const char* kProgressNotification = "kxextractzipprogress";
    static constexpr const char* kProgressKey = "kxextractzipprogress";

    static std::shared_ptr<KxExtractZip> initWithZIPPath(const std::string& zipPath, const std::string& destPath,
                                                         Completion completion);
    // `item` is the object that progress notifications carry; with none,
    // no progress notification is posted.
    static std::shared_ptr<KxExtractZip> initWithZIPPath(const std::string& zipPath, const std::string& destPath,
                                                         Completion completion, const void* item);

    KxExtractZip(Passkey, const std::string& zipPath, const std::string& destPath, Completion completion,
                 const void* item);
    ~KxExtractZip();
    KxExtractZip(const KxExtractZip&) = delete;
    KxExtractZip& operator=(const KxExtractZip&) = delete;

    // Observes the background and termination notifications (main thread)
    // and starts the extraction on a worker thread.
    void startExtracting();
    void appCleanup();
    void appWillTerminate(const foundation::Notification& notification);
    void appDidEnterBackground(const foundation::Notification& notification);

    float getProgress() const { return lastProgress_.load(); }
    void notifyProgressUpdate(float progress);
    void updateProgress(float progress);
    void extractingFailedWithError(const foundation::Error& error);
    void doneExtracting(const std::string& destination);
    void removeTmpPathFiles();
    void extractFileInBackground();

    // --- accessors ---
    Completion onExtractionDone() const;
    void setOnExtractionDone(Completion completion);
    bool cancelAndLock() const { return cancelAndLock_.load(); }
    void setCancelAndLock(bool value) { cancelAndLock_.store(value); }
    std::string inPath() const;
    void setInPath(const std::string& path);
    std::string outPath() const;
    void setOutPath(const std::string& path);
    std::string tmpPath() const;
    void setTmpPath(const std::string& path);
    const void* item() const { return item_.load(); }
    void setItem(const void* item) { item_.store(item); }
    bool cancelledByAppExit() const { return cancelledByAppExit_.load(); }
    void setCancelledByAppExit(bool value) { cancelledByAppExit_.store(value); }
    bool isDone() const { return isDone_.load(); }

private:
    void deleteZip();

    std::atomic<float> lastProgress_{0.0f};
    std::atomic<bool> isDone_{false};
    std::atomic<bool> cancelAndLock_{false};
    std::atomic<bool> cancelledByAppExit_{false};
    mutable std::mutex mutex_;  // guards the block and the paths
    Completion onExtractionDone_;
    std::string inPath_;
    std::string outPath_;
    std::string tmpPath_;
    std::atomic<const void*> item_{nullptr};
    foundation::ObserverToken backgroundObserver_;
    foundation::ObserverToken terminateObserver_;
};
