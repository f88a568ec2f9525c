#include "platform/net/UploadRequest.h"


#include "platform/foundation/Files.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"

namespace net {

namespace {

foundation::Error unreadableFile() {
    return foundation::Error{kUploadRequestErrorDomain, kUploadUnableToCreateRequest,
                             "the file to send cannot be read"};
}

// A header parameter value with quotes and line breaks taken out.
std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\0') continue;
        if (c == '\\') out += '\\';
        out += c;
    }
    return "\"" + out + "\"";
}

}  // namespace

// Passes the connection's reports to the request.
class UploadRequest::Loader : public URLConnectionDelegate {
public:
    explicit Loader(UploadRequest& request) : request_(request) {}
    void didReceiveResponse(URLConnection&, const URLResponse& response) override {
        request_.response_ = response;
        request_.responseData_.clear();
    }
    void didReceiveData(URLConnection&, std::string_view bytes) override { request_.responseData_.append(bytes); }
    void didSendBodyData(URLConnection&, std::int64_t sent, std::int64_t total) override {
        request_.progress(sent, total);
    }
    void didFailWithError(URLConnection&, const foundation::Error& error) override { request_.didFail(error); }
    void didFinishLoading(URLConnection&) override { request_.didFinish(); }

private:
    UploadRequest& request_;
};

std::shared_ptr<UploadRequest> UploadRequest::create(const std::string& url) {
    return std::shared_ptr<UploadRequest>(new UploadRequest(url));
}

UploadRequest::UploadRequest(std::string url) : url_(std::move(url)) {}

UploadRequest::~UploadRequest() = default;

void UploadRequest::setPostBody(std::string body) {
    rawBody_ = std::move(body);
    rawBodyFiles_.clear();
    parts_.clear();
}

void UploadRequest::appendPostDataFromFile(const std::filesystem::path& file) {
    if (!rawBody_) rawBody_ = std::string();
    parts_.clear();
    rawBodyFiles_.push_back(file);
}

void UploadRequest::setPostValue(const std::string& value, const std::string& key) {
    rawBody_.reset();
    rawBodyFiles_.clear();
    Part p;
    p.key = key;
    p.value = value;
    parts_.push_back(std::move(p));
}

void UploadRequest::addFile(const std::filesystem::path& file, const std::string& fileName,
                            const std::string& contentType, const std::string& key) {
    rawBody_.reset();
    rawBodyFiles_.clear();
    Part p;
    p.key = key;
    p.file = file;
    p.fileName = fileName.empty() ? file.filename().string() : fileName;
    p.contentType = contentType.empty() ? "application/octet-stream" : contentType;
    p.isFile = true;
    parts_.push_back(std::move(p));
}

void UploadRequest::addData(std::string data, const std::string& fileName, const std::string& contentType,
                            const std::string& key) {
    rawBody_.reset();
    rawBodyFiles_.clear();
    Part p;
    p.key = key;
    p.value = std::move(data);
    p.fileName = fileName.empty() ? "file" : fileName;
    p.contentType = contentType.empty() ? "application/octet-stream" : contentType;
    p.isFile = true;
    parts_.push_back(std::move(p));
}

foundation::ErrorOr<void> UploadRequest::buildBody() {
    if (rawBody_) {
        body_ = *rawBody_;
        for (const auto& f : rawBodyFiles_) {
            auto data = foundation::readFile(f);
            if (data.isError()) return unreadableFile();
            body_ += *data;
        }
        return {};
    }
    if (parts_.empty()) {
        body_.clear();
        return {};
    }
    const std::string boundary = "----ZibboFormBoundary" + foundation::randomHex(24);
    std::string b;
    for (const auto& p : parts_) {
        b += "--" + boundary + "\r\n";
        b += "Content-Disposition: form-data; name=" + quoted(p.key);
        if (p.isFile) {
            b += "; filename=" + quoted(p.fileName) + "\r\n";
            b += "Content-Type: " + p.contentType + "\r\n\r\n";
            if (p.file) {
                auto data = foundation::readFile(*p.file);
                if (data.isError()) return unreadableFile();
                b += *data;
            } else {
                b += p.value;
            }
        } else {
            b += "\r\n\r\n" + p.value;
        }
        b += "\r\n";
    }
    b += "--" + boundary + "--\r\n";
    body_ = std::move(b);
    headers_.set("Content-Type", "multipart/form-data; boundary=" + boundary);
    return {};
}

void UploadRequest::startAsynchronous() {
    foundation::ensureMainThread();
    if (started_) return;
    started_ = true;
    keepAlive_ = shared_from_this();
    if (auto built = buildBody(); built.isError()) {
        fail(built.releaseError());
        return;
    }
    if (method_.empty()) method_ = (rawBody_ || !parts_.empty()) ? "POST" : "GET";
    startAttempt();
}

void UploadRequest::startAttempt() {
    URLRequest request;
    request.url = url_;
    request.method = method_;
    request.headers = headers_;
    if (rawBody_ || !parts_.empty()) request.body = body_;
    request.timeoutInterval = timeout_;
    response_.reset();
    responseData_.clear();
    loader_ = std::make_unique<Loader>(*this);
    connection_ = URLConnection::start(request, loader_.get()).valueOr(nullptr);
    if (!connection_) {
        fail(foundation::Error{kUploadRequestErrorDomain, kUploadUnableToCreateRequest, "the URL cannot be loaded"});
        return;
    }
    auto self = keepAlive_;
    if (auto d = delegate()) d->requestStarted(*this);
}

void UploadRequest::progress(std::int64_t sent, std::int64_t total) {
    if (finished_ || total <= 0) return;
    auto self = keepAlive_;
    if (auto d = delegate()) d->setProgress(*this, static_cast<float>(static_cast<double>(sent) / total));
}

void UploadRequest::didFinish() {
    if (finished_) return;
    finished_ = true;
    auto self = std::move(keepAlive_);
    if (auto d = delegate()) d->requestFinished(*this);
}

void UploadRequest::didFail(const foundation::Error& error) {
    if (finished_) return;
    if (error.domain == kURLErrorDomain && error.code == kURLErrorTimedOut) {
        if (retryCount_ < retriesOnTimeout_) {
            ++retryCount_;
            foundation::Log::write("UploadRequest: timed out, sending again (retry " + std::to_string(retryCount_) +
                                   ")");
            // Not from inside the connection's report: the old connection goes first.
            foundation::TaskRunner::main().post([weak = weak_from_this()] {
                if (auto r = weak.lock(); r && !r->finished_) r->startAttempt();
            });
            return;
        }
        fail(foundation::Error{kUploadRequestErrorDomain, kUploadTimedOut, "The request timed out"});
        return;
    }
    fail(foundation::Error{kUploadRequestErrorDomain, kUploadConnectionFailure, error.message});
}

void UploadRequest::cancel() {
    if (finished_ || !started_) return;
    if (connection_) connection_->cancel();
    fail(foundation::Error{kUploadRequestErrorDomain, kUploadCancelled, "The request was cancelled"});
}

void UploadRequest::fail(foundation::Error error) {
    if (finished_) return;
    finished_ = true;
    error_ = std::move(error);
    auto self = std::move(keepAlive_);
    if (auto d = delegate()) d->requestFailed(*this);
}

}  // namespace net
