#pragma once

// The HTTP client of the uploaders: one request with a raw or multipart body
// (form values and files), caller-given headers and method (POST, PUT, ...),
// an idle time-out with a number of retries after a time-out, and upload
// progress. Its reports reach its delegate on the main thread: started (once
// per attempt, retryCount() telling which), progress of the body sent (0 to
// 1), then finished (any HTTP status) or failed with an error of its own
// domain; a cancel is a failure with code 4. Main thread only; the request
// keeps itself alive while it runs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/net/URLConnection.h"

namespace net {

inline constexpr const char* kUploadRequestErrorDomain = "UploadRequestErrorDomain";
enum UploadRequestErrorCode : long {
    kUploadConnectionFailure = 1,  // the transport failed (message: why)
    kUploadTimedOut = 2,           // no answer within the time-out, retries used up
    kUploadCancelled = 4,
    kUploadUnableToCreateRequest = 5,  // a URL or a file that cannot be sent
};

class UploadRequest;

class UploadRequestDelegate {
public:
    virtual ~UploadRequestDelegate() = default;
    virtual void requestStarted(UploadRequest& request) {}
    virtual void requestFinished(UploadRequest& request) {}
    virtual void requestFailed(UploadRequest& request) {}
    // Upload progress: the part of the body sent, 0 to 1.
    virtual void setProgress(UploadRequest& request, float progress) {}
};

class UploadRequest : public std::enable_shared_from_this<UploadRequest> {
public:
    static std::shared_ptr<UploadRequest> create(const std::string& url);
    ~UploadRequest();
    UploadRequest(const UploadRequest&) = delete;
    UploadRequest& operator=(const UploadRequest&) = delete;

    // --- before start ---
    void setDelegate(std::weak_ptr<UploadRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    // Default "POST" (or "GET" when there is no body).
    void setRequestMethod(const std::string& method) { method_ = method; }
    void addRequestHeader(const std::string& name, const std::string& value) { headers_.set(name, value); }
    // A raw body; replaces any form values and files.
    void setPostBody(std::string body);
    void appendPostDataFromFile(const std::filesystem::path& file);
    // Form values and files: the body becomes multipart/form-data.
    void setPostValue(const std::string& value, const std::string& key);
    void addFile(const std::filesystem::path& file, const std::string& fileName, const std::string& contentType,
                 const std::string& key);
    void addData(std::string data, const std::string& fileName, const std::string& contentType,
                 const std::string& key);
    // Idle time-out in seconds (default 10).
    void setTimeOutSeconds(double seconds) { timeout_ = seconds; }
    // How many times a timed-out request is sent again (default 0).
    void setNumberOfTimesToRetryOnTimeout(int times) { retriesOnTimeout_ = times; }
    // A caller's tag, returned unchanged.
    void setTag(long tag) { tag_ = tag; }
    long tag() const { return tag_; }

    // --- running ---
    void startAsynchronous();
    // Fails the request with code 4 (the delegate hears requestFailed).
    void cancel();
    bool isFinished() const { return finished_; }
    // 0 for the first attempt, then 1, 2, ... for each retry after a time-out.
    int retryCount() const { return retryCount_; }

    // --- results ---
    const std::string& url() const { return url_; }
    int responseStatusCode() const { return response_ ? response_->statusCode : 0; }
    const std::optional<URLResponse>& response() const { return response_; }
    const std::string& responseData() const { return responseData_; }
    const foundation::OptError& error() const { return error_; }
    // The body that was (or will be) sent, for tests and logs of its size.
    const std::string& postBody() const { return body_; }

private:
    explicit UploadRequest(std::string url);
    class Loader;
    void startAttempt();
    void didFinish();
    void didFail(const foundation::Error& error);
    void fail(foundation::Error error);
    void progress(std::int64_t sent, std::int64_t total);
    foundation::ErrorOr<void> buildBody();
    std::shared_ptr<UploadRequestDelegate> delegate() const { return delegate_.lock(); }

    struct Part {
        std::string key;
        std::string value;  // the data of a file part
        std::optional<std::filesystem::path> file;
        std::string fileName;
        std::string contentType;
        bool isFile = false;
    };

    std::string url_;
    std::string method_;
    HeaderFields headers_;
    std::optional<std::string> rawBody_;
    std::vector<std::filesystem::path> rawBodyFiles_;
    std::vector<Part> parts_;
    std::string body_;
    double timeout_ = 10.0;
    int retriesOnTimeout_ = 0;
    int retryCount_ = 0;
    long tag_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::weak_ptr<UploadRequestDelegate> delegate_;
    std::unique_ptr<Loader> loader_;
    std::unique_ptr<URLConnection> connection_;
    std::shared_ptr<UploadRequest> keepAlive_;
    std::optional<URLResponse> response_;
    std::string responseData_;
    foundation::OptError error_;
};

}  // namespace net
