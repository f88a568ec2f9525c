#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/net/URLConnection.h"

// One HTTP request of the library, run on the main run loop.
//
// Create it with one of the init... operations, set its options and its
// callback, then send it on the main thread. While it is in flight the
// request holds itself (the in-flight table, the waiting queue or the
// request it joined own it); after its callback has run it lets itself go.
// The callback runs at most once, on the main thread, with the finished
// request.
//
// Process-wide: at most `limit` (10) requests hold a connection, the rest
// wait first-in-first-out; a request equal to one in flight (same method,
// timeout, JSON flag, body, URL, download file and authorisation) shares
// that one's connection and answer.
//
// File mode (a resumable download path set) asks for the bytes from the
// file's length on. A partial answer (206) must continue the file or start
// it at 0; the download is a success only when the file ends at the complete
// length of the answer's Content-Range, and a part that stops short of it is
// followed by a request for the rest.
class KxAsyncHttpRequest : public std::enable_shared_from_this<KxAsyncHttpRequest>,
                           private net::URLConnectionDelegate {
public:
    using Ptr = std::shared_ptr<KxAsyncHttpRequest>;
    using Callback = std::function<void(KxAsyncHttpRequest& request)>;

    static constexpr const char* kRangeNotSatisfiableDomain = "Download error: Requested Range Not Satisfiable";
    static constexpr long kRangeNotSatisfiableCode = 89;
    static constexpr const char* kFileWriteDomain = "Download error: File write error";
    static constexpr long kFileWriteCode = 88;
    static constexpr const char* kUnexpectedRangeDomain = "Download error: Content-Range does not continue the file";
    static constexpr long kUnexpectedRangeCode = 90;
    static constexpr const char* kStartFailedDomain = "Request error: the request could not be started";
    static constexpr long kStartFailedCode = 91;
    static constexpr const char* kRangeMismatchDomain = "Download error: the partial answer does not match its Content-Range";
    static constexpr long kRangeMismatchCode = 92;
    static constexpr const char* kIncompleteRangesDomain = "Download error: the partial answers did not complete the file";
    static constexpr long kIncompleteRangesCode = 93;
    // A partial answer that ends before the file does ("bytes 10-14/100") is
    // followed by a request for the rest, at most this many times per send.
    static constexpr int kMaxFurtherRangeRequests = 100;

    static void setMaximumConcurrentRequests(int limit);

    // The designated initialiser: the URL goes through
    // KxHttpProxyHelper::getUrl when `useProxy` is true; timeout 60 s, JSON
    // headers on.
    static Ptr initWithURL(const std::string& url, const std::string& httpMethod, bool useProxy);
    // GET through the host rewriting.
    static Ptr initWithStringURL(const std::string& url);
    static Ptr initWithURL(const std::string& url, const std::string& httpMethod);

    // Adds "Authorization: Basic <text>" when the text is set.
    static void setBasicAuthHeader(net::URLRequest& request, const std::optional<std::string>& base64hash);
    // The request's identity text.
    std::string requestHashWithBody(const std::optional<std::string>& body) const;
    // "<app id> <bundle version>", and the same followed by " gzip".
    static std::string userAgent();
    static std::string userAgentWithGzip();

    // Builds the platform request and starts the connection; false when the
    // download file cannot be created or the connection cannot be made.
    bool makeRequestWithBody(const std::optional<std::string>& body);
    // Stops a request that holds a connection: no callback for it; requests
    // that joined it are called back at once with what has arrived.
    void cancelRequest();
    // Starts waiting requests while fewer than the limit run.
    static void checkForPendingRequests();
    void addEqualRequest(const Ptr& request);

    // Admission. False (and nothing happens) off the main thread or when the
    // request was sent before; false also when it was dropped as equal to a
    // request in flight (no callback then).
    bool sendRequest();
    bool sendRequestWithBody(const std::optional<std::string>& body);

    // The completion; held until it has run.
    void setCallbackSelector(Callback callback);
    void doCallbackCall();

    // The body as text; none without a buffer or when it is not UTF-8.
    std::optional<std::string> getDataAsString() const;
    // The transport error's description, or "unknown http error".
    std::string getErrorString() const;
    bool isHTTPSuccess() const { return httpStatus_ >= 200 && httpStatus_ <= 299; }

    // --- fields ---
    const std::string& urlStr() const { return urlStr_; }
    const std::string& httpMethod() const { return httpMethod_; }
    void setHttpMethod(const std::string& method) { httpMethod_ = method; }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    // The answer's bytes (memory mode); shared with requests that joined.
    std::shared_ptr<const std::string> receivedData() const { return receivedData_; }
    const foundation::OptError& httpError() const { return httpError_; }
    const std::optional<std::string>& base64Auth() const { return base64Auth_; }
    void setBase64Auth(const std::optional<std::string>& auth) { base64Auth_ = auth; }
    std::int32_t httpStatus() const { return httpStatus_; }
    bool isContentTypeJSON() const { return isContentTypeJSON_; }
    void setIsContentTypeJSON(bool on) { isContentTypeJSON_ = on; }
    bool acceptEncodingGZip() const { return acceptEncodingGZip_; }
    void setAcceptEncodingGZip(bool on) { acceptEncodingGZip_ = on; }
    const std::string& requestIdStr() const { return requestIdStr_; }
    void setRequestIdStr(const std::string& tag) { requestIdStr_ = tag; }
    std::int32_t requestId() const { return requestId_; }
    void setRequestId(std::int32_t tag) { requestId_ = tag; }
    const nlohmann::json& userParams() const { return userParams_; }
    void setUserParams(const nlohmann::json& params) { userParams_ = params; }
    const std::optional<std::string>& requestKey() const { return requestKey_; }
    bool callbackDisbledIfEqualRequestInProgress() const { return callbackDisbledIfEqualRequestInProgress_; }
    void setCallbackDisbledIfEqualRequestInProgress(bool on) { callbackDisbledIfEqualRequestInProgress_ = on; }
    bool redirectDisabled() const { return redirectDisabled_; }
    void setRedirectDisabled(bool on) { redirectDisabled_ = on; }
    bool doingCallback() const { return doingCallback_; }
    std::int64_t expectedContentLength() const { return expectedContentLength_; }
    std::int64_t receivedDataLength() const { return receivedDataLength_; }
    std::uint32_t customCachePolicy() const { return customCachePolicy_; }
    void setCustomCachePolicy(std::uint32_t policy) { customCachePolicy_ = policy; }
    const std::optional<std::string>& resumableDLFilePath() const { return resumableDLFilePath_; }
    void setResumableDLFilePath(const std::optional<std::string>& path) { resumableDLFilePath_ = path; }
    const std::string& expectedDataRange() const { return expectedDataRange_; }
    // Whether the request holds a connection now.
    bool hasConnection() const { return connection_ != nullptr; }

    // --- process-wide state, for tests and diagnostics ---
    static int runningCount();
    static int waitingCount();
    static int inFlightCount();

    ~KxAsyncHttpRequest() override;

private:
    struct Passkey {};

public:
    KxAsyncHttpRequest(Passkey, const std::string& url, const std::string& httpMethod, bool useProxy);

private:
    bool isFileMode() const { return resumableDLFilePath_.has_value(); }
    // The platform request: URL, method, time-out, headers and body (file
    // mode adds its Range).
    net::URLRequest platformRequest(const std::optional<std::string>& body) const;
    // "Range: bytes=N-" for the file's length N, and expectedDataRange.
    void askForRangeFromFileLength(net::URLRequest& request);
    // After a 206 that arrived whole but ends before the complete length:
    // asks for the rest on a new connection. False when the download ends
    // here (with httpError set when the rest could not be asked for).
    bool continueWithNextRange();
    void closeFile();
    bool truncateFile();
    void failNow(foundation::Error error);

    // Connection events.
    std::optional<net::URLRequest> willSendRequest(net::URLConnection&, const net::URLRequest& proposed,
                                                   const net::URLResponse& redirect) override;
    void didReceiveResponse(net::URLConnection&, const net::URLResponse& response) override;
    void didReceiveData(net::URLConnection&, std::string_view bytes) override;
    void didFailWithError(net::URLConnection&, const foundation::Error& error) override;
    void didFinishLoading(net::URLConnection&) override;

    std::string urlStr_;
    std::string httpMethod_;
    double timeoutInterval_ = 60.0;
    std::unique_ptr<net::URLConnection> connection_;
    std::shared_ptr<std::string> receivedData_;
    foundation::OptError httpError_;
    std::optional<std::string> base64Auth_;
    std::int32_t httpStatus_ = 0;
    bool isContentTypeJSON_ = true;
    bool acceptEncodingGZip_ = false;
    Callback callback_;
    std::string requestIdStr_;
    std::int32_t requestId_ = 0;
    nlohmann::json userParams_;
    std::optional<std::string> requestBody_;
    std::optional<std::string> requestKey_;
    std::vector<Ptr> otherEqualRequests_;
    bool callbackDisbledIfEqualRequestInProgress_ = false;
    bool redirectDisabled_ = false;
    bool redirectDidCallback_ = false;
    bool doingCallback_ = false;
    std::int64_t expectedContentLength_ = 0;
    std::int64_t receivedDataLength_ = 0;
    std::uint32_t customCachePolicy_ = 0;
    std::optional<std::string> resumableDLFilePath_;
    int file_ = -1;
    std::string expectedDataRange_;
    std::optional<std::string> fileRequestBody_;  // file mode: sent again with each further range
    std::int64_t partEnd_ = -1;                   // end of the current 206 part (exclusive), -1: none
    std::optional<std::int64_t> completeLength_;  // the file's length by the current 206 part
    int furtherRangeRequests_ = 0;

    bool sent_ = false;              // admitted once; never again
    bool countedActivity_ = false;   // counted in the spinner
    bool countedRunning_ = false;    // counted among the running requests
    bool fileAccepting_ = false;     // this answer's body belongs in the file
    bool deleteFileAfterCallback_ = false;
};
