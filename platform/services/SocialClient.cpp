/*
 * Logs a user in through the browser, keeps the token in the keychain and sends graph requests
 * with it. A session loads the cached token when built; otherwise openOutside stores a random
 * state and opens the login page, and handleOpenURL matches the returned URL against that state
 * before it takes the token. Token and pending state share one keychain item, which saveCache
 * rewrites whole, so token_ must be up to date before each save. GraphRequestConnection takes the
 * token from a session once, at the start, and its outcomes all pass through complete().
 */
#include "platform/services/SocialClient.h"

#include <algorithm>

#include "platform/foundation/Base64.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"
#include "platform/security/Keychain.h"
#include "platform/services/OAuth1Signature.h"

namespace services {

namespace {

constexpr const char* kCacheService = "SocialClientTokenCache";

// Trailing slashes are cut because callers append a path that starts with one: "host//" becomes
// "host". A value that is empty, or nothing but slashes, counts as not configured.
std::optional<std::string> base(const char* pointer) {
    auto v = foundation::Config::shared().string(pointer);
    while (v && !v->empty() && v->back() == '/') v->pop_back();
    if (v && v->empty()) return std::nullopt;
    return v;
}

// Query values: RFC 3986, as the request signatures encode them.
std::string escape(const std::string& text) { return OAuth1Signature::percentEncode(text); }

// "+" is a blank, "%2B" a plus; none for a "%" that starts no escape.
std::optional<std::string> unescape(std::string text) {
    // This must come before the percent-decoding, or a decoded "%2B" would become a blank too:
    // "a+b%2Bc" gives "a b+c".
    std::replace(text.begin(), text.end(), '+', ' ');
    return foundation::percentDecode(text, foundation::PercentDecoding::Strict);
}

// Splits at "&" and then at the first "=". A pair without "=" gets an empty value, a later
// duplicate replaces an earlier one, and pairs with an empty name or a bad escape are dropped:
// "a=1&b&a=2" gives a = "2" and b = "".
std::map<std::string, std::string> formDecode(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        const std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const size_t eq = pair.find('=');
        auto k = unescape(pair.substr(0, eq));
        auto v = unescape(eq == std::string::npos ? std::string() : pair.substr(eq + 1));
        if (k && v && !k->empty()) out[*k] = *v;
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// 16 random bytes in the URL alphabet of base64, since the state travels in the login address and
// comes back in the return URL.
std::string randomState() {
    auto bytes = security::randomBytes(16);
    return foundation::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    foundation::kBase64Url);
}

}  // namespace

// --- the session ---

SocialSession::SocialSession(std::string appId, std::vector<std::string> permissions, std::string tokenCacheGroup)
    : appId_(std::move(appId)), permissions_(std::move(permissions)), cacheGroup_(std::move(tokenCacheGroup)) {
    // The token is taken only with a non-empty string and a numeric expiry; otherwise the session
    // stays in Created, and openWithoutUI refuses it. Permissions are optional, and entries that
    // are not strings are skipped.
    const nlohmann::json cache = readCache();
    auto token = cache.find("accessToken");
    auto expiry = cache.find("expirationDate");
    if (token != cache.end() && token->is_string() && !token->get<std::string>().empty() && expiry != cache.end() &&
        expiry->is_number()) {
        SocialTokenData data;
        data.accessToken = token->get<std::string>();
        data.expirationDate = expiry->get<double>();
        if (auto p = cache.find("permissions"); p != cache.end() && p->is_array())
            for (const auto& v : *p)
                if (v.is_string()) data.permissions.push_back(v.get<std::string>());
        token_ = std::move(data);
        state_ = State::CreatedTokenLoaded;
    }
}

// A keychain error, text that is no JSON and JSON that is no object all give an empty object, so
// callers can look up keys without handling errors.
nlohmann::json SocialSession::readCache() const {
    security::KeychainQuery q;
    q.accessGroup = cacheGroup_;
    q.service = kCacheService;
    q.account = appId_;
    auto item = security::Keychain::copyMatching(q);
    if (item.isError()) return nlohmann::json::object();
    auto d = nlohmann::json::parse(item->data, nullptr, false);
    return d.is_object() ? d : nlohmann::json::object();
}

// Writes the whole item from token_ and the argument, so passing none drops an earlier pending
// state but keeps the token. With neither left, the item is removed.
void SocialSession::saveCache(const std::optional<std::string>& pendingState) {
    security::KeychainQuery q;
    q.accessGroup = cacheGroup_;
    q.service = kCacheService;
    q.account = appId_;
    nlohmann::json d = nlohmann::json::object();
    if (token_) {
        d["accessToken"] = token_->accessToken;
        d["expirationDate"] = token_->expirationDate;
        d["permissions"] = token_->permissions;
    }
    if (pendingState) d["pendingState"] = *pendingState;
    if (d.empty()) {
        (void)security::Keychain::remove(q);
        return;
    }
    security::KeychainItem item;
    item.accessGroup = cacheGroup_;
    item.service = kCacheService;
    item.account = appId_;
    item.label = kCacheService;
    item.accessible = "afterFirstUnlockThisDeviceOnly";
    item.data = d.dump();
    // Update comes first and add follows only when there is no item yet. Another failure is just
    // logged: the session goes on in memory, but a restarted app will not find what was to be
    // stored.
    auto stored = security::Keychain::update(q, item);
    if (stored.isError() && stored.error().code == security::Keychain::kItemNotFound)
        stored = security::Keychain::add(item);
    if (stored.isError()) foundation::Log::write("Social client: the token cache could not be stored");
}

std::optional<std::string> SocialSession::pendingState() const {
    const nlohmann::json cache = readCache();
    auto it = cache.find("pendingState");
    // An empty state counts as none, so a return URL with an empty "state" cannot match it.
    if (it == cache.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

bool SocialSession::hasGrantedPermission(const std::string& permission) const {
    if (!token_) return false;
    return std::find(token_->permissions.begin(), token_->permissions.end(), permission) != token_->permissions.end();
}

bool SocialSession::openWithoutUI() {
    if (state_ != State::CreatedTokenLoaded) return false;
    state_ = State::Open;
    return true;
}

// The redirect address must stay the one handleOpenURL checks for. Permissions "a" and "b" are
// joined as "a,b" and sent as "a%2Cb".
std::optional<std::string> SocialSession::loginURL(const std::string& state) const {
    auto dialog = base(kDialogBaseURL);
    if (!dialog || appId_.empty()) return std::nullopt;
    std::string scope;
    for (const auto& p : permissions_) scope += (scope.empty() ? "" : ",") + p;
    return *dialog + kDialogPath + "?client_id=" + escape(appId_) + "&redirect_uri=" +
           escape(urlScheme() + "://authorize") + "&scope=" + escape(scope) + "&response_type=token&state=" +
           escape(state);
}

// The address is built first, so a login that is not configured leaves the session and its cache
// untouched. The old token is dropped before saveCache, which would otherwise store it again, and
// the state is saved before the browser opens, so the return can be matched. If nothing takes the
// URL, the pending state is withdrawn.
bool SocialSession::openOutside() {
    const std::string state = randomState();
    auto url = loginURL(state);
    if (!url) return false;
    token_.reset();
    state_ = State::CreatedOpening;
    saveCache(state);
    if (net::ExternalURL::open(*url)) return true;
    saveCache(std::nullopt);
    state_ = State::Closed;
    return false;
}

bool SocialSession::prepareForReturn() {
    // Created is let through because an app restarted during the login begins there: openOutside
    // left only the pending state in the cache, no token.
    if (state_ == State::Open || state_ == State::Closed) return false;
    token_.reset();
    state_ = State::CreatedOpening;
    return true;
}

bool SocialSession::handleOpenURL(const std::string& url, const std::optional<std::string>&) {
    const std::string prefix = urlScheme() + "://authorize";
    if (!foundation::startsWithIgnoringAsciiCase(url, prefix)) return false;
    const std::string rest = url.substr(prefix.size());
    // The host must end here, so "authorize2" is not taken for "authorize".
    if (!rest.empty() && rest[0] != '?' && rest[0] != '#' && rest[0] != '/') return false;
    std::map<std::string, std::string> params;
    const size_t q = rest.find('?'), h = rest.find('#');
    if (q != std::string::npos) params = formDecode(rest.substr(q + 1, h == std::string::npos || h < q ? std::string::npos : h - q - 1));
    // The fragment is read after the query, so its value wins when both carry the same name.
    if (h != std::string::npos)
        for (auto& [k, v] : formDecode(rest.substr(h + 1))) params[k] = v;
    // Nothing has been changed up to this check, so a URL without the expected state leaves the
    // session and the pending login as they were.
    auto expected = pendingState();
    auto state = params.find("state");
    if (!expected || state == params.end() || state->second != *expected) return false;
    if (!prepareForReturn()) return false;
    // A state is good for one return.
    saveCache(std::nullopt);
    auto token = params.find("access_token");
    auto expires = params.find("expires_in");
    double seconds = 0;
    // Only 1 to 11 digits are converted, so stod can neither throw nor see a sign. Anything else
    // leaves 0 seconds, which is treated below as a login that was not granted.
    if (expires != params.end() && !expires->second.empty() && expires->second.size() < 12 &&
        expires->second.find_first_not_of("0123456789") == std::string::npos)
        seconds = std::stod(expires->second);
    // A refusal carries no token and ends here. The result is still true, because the URL was the
    // login's return; the cache was already emptied above, as token_ was unset by then.
    if (token == params.end() || token->second.empty() || seconds <= 0) {
        state_ = State::Closed;
        token_.reset();
        return true;
    }
    SocialTokenData data;
    data.accessToken = token->second;
    data.expirationDate = foundation::Clock::now() + seconds;
    auto granted = params.find("granted_scopes");
    // Without "granted_scopes" the permission list stays empty; the requested permissions are not
    // assumed to be granted. Empty entries are skipped, so "a,,b" gives "a" and "b".
    const std::string scopes = granted != params.end() ? granted->second : std::string();
    size_t start = 0;
    while (start < scopes.size()) {
        size_t comma = scopes.find(',', start);
        std::string p = scopes.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!p.empty()) data.permissions.push_back(p);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    token_ = std::move(data);
    state_ = State::Open;
    // The save above removed the pending state; this one writes the new token, so it has to follow
    // the assignment to token_.
    saveCache(std::nullopt);
    return true;
}

void SocialSession::closeAndClearTokenInformation() {
    // Cleared before saveCache, which then has nothing to store and removes the item.
    token_.reset();
    state_ = State::Closed;
    saveCache(std::nullopt);
}

// --- graph requests ---

std::shared_ptr<GraphRequestConnection> GraphRequestConnection::start(
    const SocialSession& session, const std::string& path, const std::string& method,
    const std::map<std::string, std::string>& params, std::map<std::string, DataPart> data, Completion completion,
    Progress progress) {
    auto connection = std::shared_ptr<GraphRequestConnection>(new GraphRequestConnection());
    connection->completion_ = std::move(completion);
    connection->progress_ = std::move(progress);
    // The connection holds itself, so it lives until its outcome even if the caller drops the
    // returned pointer. complete() breaks this cycle, so each path has to end there.
    connection->keepAlive_ = connection;
    // Ends a request that never got started. The caller still gets a connection and may cancel it
    // before the posted error arrives; complete() takes only the first outcome.
    auto fail = [&](long code, const char* message) {
        std::weak_ptr<GraphRequestConnection> weak = connection;
        const foundation::Error e{kSocialErrorDomain, code, message};
        // Reported on the next turn, as a transport failure would be.
        foundation::TaskRunner::main().post(foundation::bindWeak(weak, [e](auto& c) { c.complete(nullptr, e); }));
        return connection;
    };
    auto graph = base(SocialSession::kGraphBaseURL);
    if (!graph) return fail(kSocialNotConfigured, "The graph address is not configured.");
    std::string url = *graph + "/" + path;
    auto parts = net::URLParts::parse(url);
    // Checked before the token is put into an address or a body.
    if (!parts || !parts->isSecureOrLoopback()) return fail(kSocialInsecureAddress, "A token is sent only over https.");
    const std::string token = session.tokenData() ? session.tokenData()->accessToken : std::string();
    if (method == "GET") {
        std::string query = "access_token=" + escape(token);
        for (const auto& [k, v] : params) query += "&" + escape(k) + "=" + escape(v);
        // The path may bring a query of its own: "me?fields=id" is continued with "&", plain "me"
        // with "?". Data parts are used only in the other branch, which has a body.
        url += (url.find('?') == std::string::npos ? "?" : "&") + query;
        connection->request_ = net::UploadRequest::create(url);
        connection->request_->setRequestMethod("GET");
    } else {
        connection->request_ = net::UploadRequest::create(url);
        connection->request_->setRequestMethod(method);
        connection->request_->setPostValue(token, "access_token");
        for (const auto& [k, v] : params) connection->request_->setPostValue(v, k);
        for (auto& [k, part] : data)
            connection->request_->addData(std::move(part.data), part.fileName, part.contentType, k);
    }
    connection->request_->setTimeOutSeconds(60);
    // The connection owns the request, so the request gets only a weak pointer back; a strong one
    // would tie the two together.
    connection->request_->setDelegate(std::weak_ptr<net::UploadRequestDelegate>(connection));
    connection->request_->startAsynchronous();
    connection->total_ = static_cast<std::int64_t>(connection->request_->postBody().size());
    return connection;
}

void GraphRequestConnection::cancel() {
    if (finished_) return;
    // The local copy keeps the request alive while it cancels, since complete() resets request_.
    // If cancelling already reported the failure, finished_ is set and the next line does nothing;
    // it serves requests that were never created or have not reported yet.
    if (auto r = request_) r->cancel();
    if (!finished_) complete(nullptr, foundation::Error{kSocialErrorDomain, kSocialOperationCancelled, "cancelled"});
}

void GraphRequestConnection::setProgress(net::UploadRequest& request, float progress) {
    if (finished_ || !progress_) return;
    // A total still at 0 is taken again from the body.
    if (total_ == 0) total_ = static_cast<std::int64_t>(request.postBody().size());
    // The progress is a fraction of the body, turned into bytes. With a total of 1000, 0.25
    // reports 250 sent and 250 written; 0.75 then reports 500 sent and 750 written.
    const auto written = static_cast<std::int64_t>(static_cast<double>(progress) * static_cast<double>(total_));
    const auto sent = written - written_;
    written_ = written;
    progress_(sent, written, total_);
}

void GraphRequestConnection::requestFinished(net::UploadRequest& request) {
    if (finished_) return;
    const int status = request.responseStatusCode();
    auto answer = nlohmann::json::parse(request.responseData(), nullptr, false);
    // An answer that is no JSON becomes null. With a 2xx status it still completes without an
    // error, so completions must be ready for a null result.
    if (answer.is_discarded()) answer = nullptr;
    // Looked at before the status, so the server's own message is preferred to a bare status
    // number, and an error object counts as a failure even with status 200.
    if (answer.is_object() && answer.contains("error")) {
        const auto& e = answer["error"];
        std::string message = "The server refused the request.";
        long code = kSocialRequestFailed;
        if (e.is_object()) {
            if (auto m = e.find("message"); m != e.end() && m->is_string()) message = m->get<std::string>();
        }
        return complete(nullptr, foundation::Error{kSocialErrorDomain, code, message});
    }
    if (status < 200 || status > 299)
        return complete(nullptr, foundation::Error{kSocialErrorDomain, kSocialRequestFailed,
                                                   "The server answered " + std::to_string(status) + "."});
    complete(answer, std::nullopt);
}

void GraphRequestConnection::requestFailed(net::UploadRequest& request) {
    if (finished_) return;
    auto error = request.error().value_or(
        foundation::Error{net::kUploadRequestErrorDomain, net::kUploadConnectionFailure, "unknown http error"});
    // The transport's cancel is turned into the social one, so a cancelled request gives the same
    // error whichever way complete() is reached. Other transport errors keep their own domain and
    // code.
    if (error.domain == net::kUploadRequestErrorDomain && error.code == net::kUploadCancelled)
        error = foundation::Error{kSocialErrorDomain, kSocialOperationCancelled, "cancelled"};
    complete(nullptr, error);
}

// The single way out for every outcome. finished_ is set before the completion runs, so a cancel()
// made from inside it does nothing.
void GraphRequestConnection::complete(const nlohmann::json& result, const foundation::OptError& error) {
    if (finished_) return;
    finished_ = true;
    // Holds the object until this function returns: keepAlive_ may be the last reference, and the
    // completion is still given *this.
    auto keep = std::move(keepAlive_);
    request_.reset();
    // Moved out so that whatever the callback captured is released once it has run, even if the
    // caller keeps the connection.
    auto completion = std::move(completion_);
    progress_ = nullptr;
    if (completion) completion(*this, result, error);
}

}  // namespace services
