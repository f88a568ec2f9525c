#pragma once

// Downloads one URL into one file on a thread of its own, continuing a
// partial file of an earlier attempt with a byte-range request, checking the
// free space before it writes, and reporting start, progress, completion and
// failure as notifications whose payload is the caller's item (a text).
//
// A partial file is continued only for the URL it came from: beside it lies
// "<file>.resume" with that URL and the answer's validator (ETag, else
// Last-Modified), which goes out as "If-Range". A partial answer must start
// where the file ends. An answer of unknown length is complete when the
// transfer is (a chunked body's last chunk). Only a plain file of this user
// that has no other name is continued; anything else at the file's name is
// replaced by a new file, never written through. The record is read only
// when it is such a file too, of a sane size, opened without following a
// link and without blocking; anything else at its name is dropped and the
// download starts afresh.
//
// Threads: created, started and cancelled on the main thread; the transfer
// runs on a worker thread; every notification is posted on the main
// thread. The object keeps itself alive until its worker is done. The
// application's will-terminate notification stops the transfer and waits
// for the worker, at most kTerminationWaitSeconds: no download holds the
// app's end for longer.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLRequest.h"

class ResumableDownload : public std::enable_shared_from_this<ResumableDownload> {
public:
    static constexpr const char* kStartNotification = "resumableDownloadNotificationStart";
    static constexpr const char* kProgressNotification = "resumableDownloadNotificationProgress";
    static constexpr const char* kDoneNotification = "resumableDownloadNotificationDone";
    static constexpr const char* kFailedNotification = "resumableDownloadNotificationFailed";
    // Posted by whoever wants a download stopped; its payload is the item.
    static constexpr const char* kCancelNotification = "kxcanceldownloadorextract";
    static constexpr const char* kErrorDomain = "com.vandrel.resumabledownload";
    static constexpr const char* kNoFreeSpaceText = "No free space left on device.";
    static constexpr const char* kResumeSuffix = ".resume";
    // A resume record holds a URL and a validator; a bigger one is no record
    // of ours.
    static constexpr std::size_t kMaxResumeRecordBytes = 64 * 1024;
    static constexpr double kProgressStep = 0.05;
    // How long the app's end waits, at most, for a running transfer to stop.
    static constexpr double kTerminationWaitSeconds = 3.0;

    enum ErrorCode : long {
        kNoFreeSpace = 1,     // the file is kept
        kWrongLength = 2,     // 416, a partial answer that does not continue the file, or a short total
        kFileNotCreated = 3,
        kCancelled = 4,       // no failed notification
        kHttpStatus = 5,
    };

    // Free bytes of the file system that holds `folder`; none when unknown.
    using FreeSpaceQuery = std::function<std::optional<std::int64_t>(const std::string& folder)>;

    static std::shared_ptr<ResumableDownload> initWithPath(const std::string& path, const std::string& item);
    ~ResumableDownload();
    ResumableDownload(const ResumableDownload&) = delete;
    ResumableDownload& operator=(const ResumableDownload&) = delete;

    // Posts the start notification and runs the download on a new thread.
    // Once per object.
    void startDownloading(const std::string& url);
    // What the cancel notification does: a transfer that is receiving stops
    // with code 4, deleting its file.
    void cancelDownload();
    // "1024" on tablets and high-resolution displays, else "480".
    static std::string getResourceResolution();
    // The free-space probe (by default the file system of the Caches folder).
    void setFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }

    const std::string& path() const { return path_; }
    const std::string& item() const { return item_; }
    bool isCancelled() const { return cancelAndLock_.load(); }
    // Main thread: why the download failed (none while it runs or when done).
    const foundation::OptError& error() const { return error_; }
    // Main-thread view of the bytes expected in the whole file (-1: unknown).
    std::int64_t expectedContentLength() const { return expectedTotal_.load(); }

    struct Passkey {};
    ResumableDownload(Passkey, std::string path, std::string item);

private:
    struct Outcome;
    struct Transfer;
    Outcome download(const std::string& url);
    void finish(const Outcome& outcome);
    void stopForTermination();
    Outcome transfer(const std::string& url, int fd);
    std::optional<Outcome> continueOrEmpty(Transfer& transfer);
    bool acceptResponse(Transfer& transfer, const net::URLResponse& response);
    bool acceptData(Transfer& transfer, std::string_view bytes);
    void updateProgress(float progress);
    void didFinishDownloading();
    void downloadFailed(const foundation::Error& error);
    void deleteFile();
    void post(const std::string& name, nlohmann::json userInfo = nullptr);

    const std::string path_;
    const std::string item_;
    FreeSpaceQuery freeSpace_;
    // Set by the worker as its last step; the termination waits for it.
    std::mutex workerMutex_;
    std::condition_variable workerEndedCv_;
    bool workerEnded_ = false;
    std::atomic<bool> cancelAndLock_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> stop_{false};  // ends the transfer: cancel or termination
    std::atomic<std::int64_t> expectedTotal_{-1};
    float lastProgress_ = 0;  // main thread
    foundation::OptError error_;  // main thread
    foundation::ObserverToken cancelToken_;
    foundation::ObserverToken terminateToken_;
    bool started_ = false;
};
