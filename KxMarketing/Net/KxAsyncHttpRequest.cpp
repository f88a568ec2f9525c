/*
 * Sends HTTP requests on the main thread, collecting the answer in memory or appending it to a
 * file that can be resumed. A request is keyed by what it asks; one with the key of a request
 * still in the table joins that one and gets its answer. Others start at once or wait in a queue.
 * The connection's events fill in status, data and error, and every end of a started request leads
 * to doCallbackCall, which runs callbacks, frees the table entry and starts waiting requests. A
 * file download may run through several connections before that.
 */
#include "KxMarketing/Net/KxAsyncHttpRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxNetworkActivityIndicator.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

namespace fs = std::filesystem;

namespace {

// The table owns a request from sending until its end, so the caller need not keep it. Entries
// cover waiting requests too, while running counts only those whose connection was started.
struct Shared {
    std::unordered_map<std::string, KxAsyncHttpRequest::Ptr> table;  // running and waiting, by key
    std::deque<KxAsyncHttpRequest::Ptr> queue;                       // waiting, first in first out
    int running = 0;
    int limit = 10;
};

Shared& shared() {
    static Shared* s = new Shared();  // main thread only; lives for the process
    return *s;
}

// "Content-Range: bytes first-last/complete" of a partial answer; the
// complete length is none when the server wrote "*".
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> complete;
};

// Decimal digits at `i` (at most 18, so the value fits); none without any.
std::optional<std::int64_t> readNumber(const std::string& text, size_t& i) {
    std::int64_t v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Eighteen digits stay below 10^18, well inside 64 bits, so the sum below cannot overflow;
        // a nineteenth digit makes the whole header invalid.
        if (++digits > 18) return std::nullopt;
        v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (digits == 0) return std::nullopt;
    return v;
}

std::optional<ContentRange> parseContentRange(const std::string& header) {
    const std::string prefix = "bytes ";
    if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    size_t i = prefix.size();
    ContentRange range;
    auto first = readNumber(header, i);
    if (!first || i >= header.size() || header[i++] != '-') return std::nullopt;
    auto last = readNumber(header, i);
    if (!last || i >= header.size() || header[i++] != '/') return std::nullopt;
    if (i < header.size() && header[i] == '*') {
        ++i;
    } else {
        range.complete = readNumber(header, i);
        if (!range.complete) return std::nullopt;
    }
    if (i != header.size() || *last < *first) return std::nullopt;
    if (range.complete && *range.complete <= *last) return std::nullopt;
    range.first = *first;
    range.last = *last;
    return range;
}

}  // namespace

// Only stores the number: running requests go on, and waiting ones are looked at again when a
// request ends.
void KxAsyncHttpRequest::setMaximumConcurrentRequests(int limit) { shared().limit = limit; }

KxAsyncHttpRequest::KxAsyncHttpRequest(Passkey, const std::string& url, const std::string& httpMethod, bool useProxy)
    : urlStr_(useProxy ? KxHttpProxyHelper::getUrl(url) : url), httpMethod_(httpMethod) {}

KxAsyncHttpRequest::~KxAsyncHttpRequest() { closeFile(); }

KxAsyncHttpRequest::Ptr KxAsyncHttpRequest::initWithURL(const std::string& url, const std::string& httpMethod,
                                                        bool useProxy) {
    return std::make_shared<KxAsyncHttpRequest>(Passkey{}, url, httpMethod, useProxy);
}

KxAsyncHttpRequest::Ptr KxAsyncHttpRequest::initWithStringURL(const std::string& url) {
    return initWithURL(url, "GET", true);
}

KxAsyncHttpRequest::Ptr KxAsyncHttpRequest::initWithURL(const std::string& url, const std::string& httpMethod) {
    return initWithURL(url, httpMethod, true);
}

void KxAsyncHttpRequest::setBasicAuthHeader(net::URLRequest& request, const std::optional<std::string>& base64hash) {
    if (base64hash) request.headers.set("Authorization", "Basic " + *base64hash);
}

// Equal keys mean one connection for both requests, so whatever must keep two requests apart has
// to be in here. A GET with a timeout of 30, no JSON and no body gives "GET300(null)" followed by
// the address. The timeout is rounded to whole seconds, so 29.6 and 30 give the same key.
std::string KxAsyncHttpRequest::requestHashWithBody(const std::optional<std::string>& body) const {
    char timeout[64];
    std::snprintf(timeout, sizeof timeout, "%.0f", timeoutInterval_);
    std::string key = httpMethod_ + timeout + (isContentTypeJSON_ ? "1" : "0") +
                      (body ? KxURLUtils::sha1StringWithString(*body) : std::string("(null)")) + urlStr_;
    // Requests for different files, or with different credentials, are
    // different requests.
    if (resumableDLFilePath_) key += "\nfile:" + *resumableDLFilePath_;
    if (base64Auth_) key += "\nauth:" + KxURLUtils::sha1StringWithString(*base64Auth_);
    return key;
}

std::string KxAsyncHttpRequest::userAgent() { return foundation::Bundle::main().ownAppId() + " " + foundation::Bundle::main().version(); }

std::string KxAsyncHttpRequest::userAgentWithGzip() { return userAgent() + " gzip"; }

// Used for the first connection and for each further range, so all parts of a download are asked
// for with the same headers.
net::URLRequest KxAsyncHttpRequest::platformRequest(const std::optional<std::string>& body) const {
    net::URLRequest request;
    request.url = urlStr_;
    request.method = httpMethod_;
    request.timeoutInterval = timeoutInterval_;
    setBasicAuthHeader(request, base64Auth_);
    if (isContentTypeJSON_) {
        request.headers.set("Accept", "application/json");
        request.headers.set("Content-Type", "application/json");
    }
    if (customCachePolicy_ != 0) request.cachePolicy = customCachePolicy_;
    if (acceptEncodingGZip_) {
        request.headers.set("Accept-Encoding", "gzip, deflate");
        request.headers.set("User-Agent", userAgentWithGzip());
    }
    if (body) request.body = *body;
    return request;
}

// Asks for everything after the bytes already held: a file of 500 bytes asks for "bytes=500-", a
// new one for "bytes=0-".
void KxAsyncHttpRequest::askForRangeFromFileLength(net::URLRequest& request) {
    std::string from = std::to_string(static_cast<long long>(receivedDataLength_));
    request.headers.set("Range", "bytes=" + from + "-");
    expectedDataRange_ = "bytes " + from + "-";
}

// Opens the target and starts the connection. On false neither the running count nor the activity
// indicator is left raised and the file is closed, but table entry and callback remain for the
// caller to settle.
bool KxAsyncHttpRequest::makeRequestWithBody(const std::optional<std::string>& body) {
    net::URLRequest request = platformRequest(body);

    if (isFileMode()) {
        const std::string& path = *resumableDLFilePath_;
        // Opened without truncation, as the bytes of an earlier attempt are what the download
        // resumes from. Folders and file are created only when this fails.
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            const fs::path parent = fs::path(path).parent_path();
            if (auto made = foundation::createFolders(parent.empty() ? fs::path(".") : parent); made.isError()) {
                foundation::Log::write("The download cannot start: " + made.error().message);
                return false;
            }
            int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (created < 0) return false;
            ::close(created);
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return false;
        }
        // One seek serves two ends: it gives the length to resume from and leaves the position
        // where new bytes must be appended.
        off_t size = ::lseek(fd, 0, SEEK_END);
        if (size < 0) {
            ::close(fd);
            return false;
        }
        file_ = fd;
        receivedDataLength_ = size;
        askForRangeFromFileLength(request);
        // A short partial answer is followed by a request for the rest,
        // which carries the same body.
        fileRequestBody_ = body;
        furtherRangeRequests_ = 0;
    } else {
        receivedData_ = std::make_shared<std::string>();
        receivedData_->reserve(10240);
    }

    KxNetworkActivityIndicator::on();
    countedActivity_ = true;
    connection_ = net::URLConnection::start(request, this).valueOr(nullptr);
    if (!connection_) {
        KxNetworkActivityIndicator::off();
        countedActivity_ = false;
        closeFile();
        return false;
    }
    shared().running += 1;
    countedRunning_ = true;
    return true;
}

// Starts a connection for the rest of the file; false means the download is over, well or badly.
// If "bytes 0-99/250" arrived whole, 100 bytes are held, partEnd_ is 100, and "bytes=100-" is
// asked for next. The request keeps its running place and activity count meanwhile.
bool KxAsyncHttpRequest::continueWithNextRange() {
    if (!isFileMode() || httpStatus_ != 206 || !completeLength_ || file_ < 0) return false;
    // Only a part that arrived whole, and short of the file's end, is
    // continued; anything else is judged by the length check.
    if (receivedDataLength_ != partEnd_ || receivedDataLength_ >= *completeLength_) return false;
    // Stops a server that hands out the file in endless tiny parts. The file is still short here,
    // so the length check in doCallbackCall turns the status into -1.
    if (furtherRangeRequests_ >= kMaxFurtherRangeRequests) {
        httpError_ = foundation::Error{kIncompleteRangesDomain, kIncompleteRangesCode, kIncompleteRangesDomain};
        return false;
    }
    ++furtherRangeRequests_;
    net::URLRequest request = platformRequest(fileRequestBody_);
    askForRangeFromFileLength(request);
    connection_ = net::URLConnection::start(request, this).valueOr(nullptr);
    if (!connection_) {
        httpError_ = foundation::Error{kStartFailedDomain, kStartFailedCode, kStartFailedDomain};
        return false;
    }
    return true;
}

// Does nothing for a request without a connection, such as a waiting or joined one. Otherwise its
// own callback is dropped, yet doCallbackCall still runs, as joined requests must be called and
// the table entry and running place freed.
void KxAsyncHttpRequest::cancelRequest() {
    if (!connection_) return;
    auto keep = shared_from_this();
    connection_.reset();  // cancels the load
    callback_ = nullptr;
    doCallbackCall();
}

void KxAsyncHttpRequest::checkForPendingRequests() {
    auto& st = shared();
    // Count and queue are read afresh on every turn, because doCallbackCall below comes back into
    // this method for a start that failed.
    while (!st.queue.empty() && st.running < st.limit) {
        Ptr next = st.queue.front();
        st.queue.pop_front();
        std::optional<std::string> body = std::move(next->requestBody_);
        next->requestBody_.reset();
        if (!next->makeRequestWithBody(body)) {
            // Nobody waits for the answer of a start from the queue: report
            // the failure through the callback, which also releases the
            // requests that joined this one and its table entry.
            next->httpStatus_ = -1;
            next->httpError_ = foundation::Error{kStartFailedDomain, kStartFailedCode, kStartFailedDomain};
            next->doCallbackCall();
        }
    }
}

void KxAsyncHttpRequest::addEqualRequest(const Ptr& request) {
    if (otherEqualRequests_.empty()) otherEqualRequests_.reserve(2);
    otherEqualRequests_.push_back(request);
}

bool KxAsyncHttpRequest::sendRequest() { return sendRequestWithBody(std::nullopt); }

// A request can be sent once. True means that it was started, queued or joined to an equal one;
// false means that its callback will not be run by this call or later.
bool KxAsyncHttpRequest::sendRequestWithBody(const std::optional<std::string>& body) {
    if (sent_ || receivedData_ || !foundation::isMainThread()) return false;
    sent_ = true;
    auto self = shared_from_this();
    auto& st = shared();
    std::string key = requestHashWithBody(body);
    if (auto it = st.table.find(key); it != st.table.end()) {
        Ptr other = it->second;
        // A request that is already in doCallbackCall takes no more joiners: its list may have
        // been handed out, and a late one would never be called.
        if (callbackDisbledIfEqualRequestInProgress_ || other->doingCallback_) {
            callback_ = nullptr;  // dropped: no callback
            return false;
        }
        // A joined request gets neither key nor connection, so its own doCallbackCall leaves the
        // table and the running count alone.
        other->addEqualRequest(self);
        KxNetworkActivityIndicator::on();
        countedActivity_ = true;
        return true;
    }
    requestKey_ = key;
    st.table[key] = self;
    if (static_cast<int>(st.table.size()) < st.limit) {
        if (makeRequestWithBody(body)) return true;
        // Gives up: out of the table, no callback.
        st.table.erase(key);
        requestKey_.reset();
        callback_ = nullptr;
        return false;
    }
    // The body is parked until checkForPendingRequests takes it. The request is already in the
    // table, so equal ones can join it while it waits.
    requestBody_ = body;
    st.queue.push_back(self);
    return true;
}

void KxAsyncHttpRequest::setCallbackSelector(Callback callback) { callback_ = std::move(callback); }

// The common end of a request, in a fixed order: judge and close the file, run the own callback,
// pass the answer to joined requests, delete the file if asked, and free the table entry last. An
// equal request sent from within a callback therefore still finds the entry and is refused.
void KxAsyncHttpRequest::doCallbackCall() {
    // Erasing the table entry below may drop the last owner while members are still in use.
    auto keep = shared_from_this();
    doingCallback_ = true;
    if (isFileMode()) {
        // A download counts as good only at exactly the expected length: 100 bytes held of a
        // stated 250 give -1, even after a 206.
        if (receivedDataLength_ != expectedContentLength_) httpStatus_ = -1;
        closeFile();
    }
    if (countedActivity_) {
        countedActivity_ = false;
        KxNetworkActivityIndicator::off();
    }
    if (callback_) {
        // Moved out before the call, so it cannot run twice and whatever it captured, perhaps this
        // request itself, is released afterwards.
        Callback callback = std::move(callback_);
        callback_ = nullptr;
        callback(*this);
    }
    auto others = std::move(otherEqualRequests_);
    otherEqualRequests_.clear();
    for (auto& other : others) {
        // The buffer is shared, not copied: a change made through one request shows in the others.
        other->receivedData_ = receivedData_;
        other->httpError_ = httpError_;
        other->httpStatus_ = httpStatus_;
        other->doCallbackCall();
    }
    // Waits until the callbacks, joined ones included, have run, so they can still look at the
    // file.
    if (deleteFileAfterCallback_ && resumableDLFilePath_) {
        deleteFileAfterCallback_ = false;
        std::error_code ec;
        fs::remove(*resumableDLFilePath_, ec);
    }
    if (requestKey_) {
        auto& st = shared();
        st.table.erase(*requestKey_);
        if (countedRunning_) {
            countedRunning_ = false;
            st.running -= 1;
        }
        requestKey_.reset();
        checkForPendingRequests();
    }
}

// None when nothing was collected in memory, as in a file download, or when the bytes are not
// valid UTF-8; an empty answer gives an empty string.
std::optional<std::string> KxAsyncHttpRequest::getDataAsString() const {
    if (!receivedData_ || !foundation::isValidUtf8(*receivedData_)) return std::nullopt;
    return *receivedData_;
}

std::string KxAsyncHttpRequest::getErrorString() const {
    return httpError_ ? httpError_->message : std::string("unknown http error");
}

int KxAsyncHttpRequest::runningCount() { return shared().running; }
int KxAsyncHttpRequest::waitingCount() { return static_cast<int>(shared().queue.size()); }
// Includes waiting requests but not joined ones, which have no entry of their own.
int KxAsyncHttpRequest::inFlightCount() { return static_cast<int>(shared().table.size()); }

void KxAsyncHttpRequest::closeFile() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
}

// Cutting the file does not move the write position, so it is set back as well; otherwise the next
// write would leave a gap of zero bytes before it.
bool KxAsyncHttpRequest::truncateFile() {
    if (file_ < 0 || ::ftruncate(file_, 0) != 0 || ::lseek(file_, 0, SEEK_SET) < 0) return false;
    receivedDataLength_ = 0;
    return true;
}

// Ends the request from this side. A success status received earlier is replaced by -1, so the
// callback does not see a success together with an error.
void KxAsyncHttpRequest::failNow(foundation::Error error) {
    auto keep = shared_from_this();
    connection_.reset();  // cancels the load
    if (isHTTPSuccess()) httpStatus_ = -1;
    httpError_ = std::move(error);
    doCallbackCall();
}

std::optional<net::URLRequest> KxAsyncHttpRequest::willSendRequest(net::URLConnection&,
                                                                   const net::URLRequest& proposed,
                                                                   const net::URLResponse& redirect) {
    if (!redirectDisabled_) return proposed;
    httpStatus_ = redirect.statusCode;
    // With redirects disabled the redirect itself is the answer: the load is dropped and the
    // callback sees the status, for example 302. For a status outside 300 to 307 the proposed
    // request goes ahead.
    if (redirect.statusCode >= 300 && redirect.statusCode <= 307) {
        auto keep = shared_from_this();
        // Tells the finish and failure handlers that the callback has run, so an event that still
        // arrives does not run it again.
        redirectDidCallback_ = true;
        connection_.reset();  // nothing more of this load is wanted
        doCallbackCall();
        return std::nullopt;
    }
    return proposed;
}

void KxAsyncHttpRequest::didReceiveResponse(net::URLConnection&, const net::URLResponse& response) {
    if (receivedData_) receivedData_->clear();
    // An unknown or zero length counts as 1. A file download answered by 200 with an empty body
    // thus compares 0 with 1 and ends as -1.
    expectedContentLength_ = response.expectedContentLength > 0 ? response.expectedContentLength : 1;
    httpStatus_ = response.statusCode;
    if (!isFileMode()) return;
    fileAccepting_ = false;
    partEnd_ = -1;
    completeLength_.reset();
    // A 200 carries the whole file from byte 0, even though a range was asked for, so bytes
    // already held must go first.
    if (httpStatus_ == 200) {
        if (receivedDataLength_ != 0 && !truncateFile()) {
            failNow(foundation::Error{kFileWriteDomain, kFileWriteCode, kFileWriteDomain});
            return;
        }
        fileAccepting_ = true;
    } else if (httpStatus_ == 206) {
        // The part must continue the file where it ends, or start it anew at
        // byte 0; anything else would put bytes at the wrong place.
        auto header = response.headers.value("Content-Range");
        auto range = header ? parseContentRange(*header) : std::nullopt;
        if (!range || (range->first != receivedDataLength_ && range->first != 0)) {
            failNow(foundation::Error{kUnexpectedRangeDomain, kUnexpectedRangeCode, kUnexpectedRangeDomain});
            return;
        }
        // Both ends are included: 100-249 is 249 - 100 + 1 = 150 bytes, and a stated answer length
        // must agree with that.
        std::int64_t partLength = range->last - range->first + 1;
        if (response.expectedContentLength >= 0 && response.expectedContentLength != partLength) {
            failNow(foundation::Error{kRangeMismatchDomain, kRangeMismatchCode, kRangeMismatchDomain});
            return;
        }
        if (range->first != receivedDataLength_ && !truncateFile()) {
            failNow(foundation::Error{kFileWriteDomain, kFileWriteCode, kFileWriteDomain});
            return;
        }
        // Has to come after the truncation, which sets the held length to 0. With 100 bytes held
        // and a part of 150, the file is expected to reach 250.
        expectedContentLength_ += receivedDataLength_;
        partEnd_ = range->last + 1;
        // The file is whole only at the complete length the server states.
        // Without one ("*") only the part is known, and the download counts
        // as whole when the file ends with it; that needs the answer's
        // length (an unknown one counts as 1 byte and fails the download).
        completeLength_ = range->complete;
        if (completeLength_) expectedContentLength_ = *completeLength_;
        fileAccepting_ = true;
    } else if (httpStatus_ == 416) {
        // Set before failNow, which runs doCallbackCall and so reads the flag at once. With the
        // file gone, a later request starts from byte 0.
        deleteFileAfterCallback_ = true;
        failNow(foundation::Error{kRangeNotSatisfiableDomain, kRangeNotSatisfiableCode, kRangeNotSatisfiableDomain});
    }
    // Any other answer's body (an error page) stays out of the file.
}

void KxAsyncHttpRequest::didReceiveData(net::URLConnection&, std::string_view bytes) {
    if (!isFileMode()) {
        if (receivedData_) receivedData_->append(bytes);
        return;
    }
    if (!fileAccepting_ || file_ < 0) return;
    // A partial answer longer than its Content-Range fills the part and
    // fails: nothing lands past the part's end.
    bool overrun = partEnd_ >= 0 && static_cast<std::int64_t>(bytes.size()) > partEnd_ - receivedDataLength_;
    // With partEnd_ 250 and 200 bytes held, a block of 80 is cut to 50; these are written, and the
    // request fails after the loop.
    if (overrun) bytes = bytes.substr(0, static_cast<size_t>(partEnd_ - receivedDataLength_));
    size_t off = 0;
    while (off < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped.
        // The held length grows with each write and thus matches the file even if a later one
        // fails.
        ssize_t w = ::write(file_, bytes.data() + off, bytes.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            failNow(foundation::Error{kFileWriteDomain, kFileWriteCode, kFileWriteDomain});
            return;
        }
        off += static_cast<size_t>(w);
        receivedDataLength_ += w;
    }
    if (overrun) failNow(foundation::Error{kRangeMismatchDomain, kRangeMismatchCode, kRangeMismatchDomain});
}

// What was written so far stays in the file, so a later request for the same path can resume
// there.
void KxAsyncHttpRequest::didFailWithError(net::URLConnection&, const foundation::Error& error) {
    if (redirectDidCallback_) return;
    auto keep = shared_from_this();
    connection_.reset();
    if (isHTTPSuccess()) httpStatus_ = -1;  // a broken answer is never a success
    httpError_ = error;
    doCallbackCall();
}

void KxAsyncHttpRequest::didFinishLoading(net::URLConnection&) {
    if (redirectDidCallback_) return;
    auto keep = shared_from_this();
    // Cleared before continueWithNextRange, which stores a new connection in the same member;
    // clearing it later would cancel that one.
    connection_.reset();
    if (continueWithNextRange()) return;
    doCallbackCall();
}
