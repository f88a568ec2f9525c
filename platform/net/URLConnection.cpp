/*
 * Loads HTTP requests on the main run loop without blocking it, and offers one blocking call
 * beside that. A single Driver serves curl: socket and timer events wake it, curl's callbacks
 * queue events on the Transfer they belong to, and after curl has returned the queues are emptied
 * into delegate calls. Redirects are taken by that delivery step, not by curl, so the delegate can
 * change or refuse each one. The connection owns its Transfer while the Driver holds weak
 * references, since a delegate may cancel or destroy the connection in the middle of a delivery.
 */
#include "platform/net/URLConnection.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <variant>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/CurlSupport.h"

namespace net {
namespace {

using detail::checkLoadable;
using detail::globalInit;
using detail::HeadParser;
using detail::kMaxRedirects;
using detail::makeError;
using detail::mapError;

// `location` resolved against `base`; none when it does not form a URL.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& location) {
    if (hasControlCharacters(base) || hasControlCharacters(location)) return std::nullopt;
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> out;
    // Setting a URL on a handle that already holds one resolves it as a relative reference: path
    // /a/b with location c gives /a/c, while an absolute location replaces the base.
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        char* s = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK && s) {
            out = s;
            curl_free(s);
        }
    }
    curl_url_cleanup(u);
    return out;
}

// Host and port in lower case, for telling whether two URLs lead to the same server. A URL without
// a port gets its scheme's default, so https with no port equals https with 443, but http and
// https on one host differ (80 against 443). A URL that does not parse gives an empty text.
std::string hostOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string out;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* h = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
            out = h;
            curl_free(h);
        }
        char* p = nullptr;
        if (curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK && p) {
            out += ":";
            out += p;
            curl_free(p);
        }
    }
    if (u) curl_url_cleanup(u);
    return foundation::asciiLower(out);
}

struct ResponseEvent {
    URLResponse response;
};
struct DataEvent {
    std::string bytes;
};
struct SendEvent {
    std::int64_t sent;
    std::int64_t total;
};
struct DoneEvent {
    CURLcode code;
    std::string detail;
};
using Event = std::variant<ResponseEvent, DataEvent, SendEvent, DoneEvent>;

// 304 is left out: it answers a conditional request and reaches the delegate as an ordinary
// response.
bool isRedirectStatus(int status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The state of one load across all its redirects. Each hop gets a new easy handle, while the
// queue, the delegate and the redirect count stay here.
struct URLConnection::Transfer : std::enable_shared_from_this<URLConnection::Transfer> {
    // Cleared together with `delegate` by cancel(), which is how a delivery in progress learns
    // that the connection is gone.
    URLConnection* owner = nullptr;
    URLConnectionDelegate* delegate = nullptr;
    // Stays as given to start(), while `current` is replaced at each redirect.
    URLRequest original;
    URLRequest current;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool inMulti = false;
    // Set before the final delegate call and not reset; after that no event is delivered.
    bool ended = false;
    // True while the transfer waits in the Driver's queue, so that it is queued once however many
    // events it gathers.
    bool dirty = false;
    bool decoding = false;
    int redirects = 0;
    HeadParser head;
    std::deque<Event> events;
    // Run loop time of the last delivered event, or of the last armTimeout(); the idle check
    // measures from here.
    double lastActivity = 0;
    std::int64_t bodySent = 0;  // as last reported by the transfer library
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer();
    // The transfer must be out of the multi handle before this. The list goes after the easy
    // handle because curl refers to it without a copy.
    void freeEasy() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        if (headerList) curl_slist_free_all(headerList);
        headerList = nullptr;
    }
};

namespace {

using Transfer = URLConnection::Transfer;

// The process's one multi handle, served by the main run loop: curl's
// sockets sit in an epoll set of ours and its timer is a timerfd (real time,
// so the transfer library keeps working while a test holds the loop's clock
// still); the loop watches just those two descriptors. Delegates are called
// only after curl has returned.
class Driver {
public:
    // The process's driver, set up on first use. A set-up that failed (no
    // multi handle, no descriptor left) is tried again on the next use.
    static foundation::ErrorOr<Driver*> shared() {
        Driver*& driver = instance();
        // A failed create() returns from here before the assignment, so the pointer stays null and
        // the next call starts over.
        if (!driver) driver = ZB_TRY(create()).release();  // lives for the process
        return driver;
    }
    // The driver that serves a transfer (one that exists was added by it).
    static Driver& running() {
        assert(instance());
        return *instance();
    }
    // The number of transfers in the multi handle; 0 before any set-up.
    static int activeTransfers() { return instance() ? instance()->active() : 0; }
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool add(const std::shared_ptr<Transfer>& t);
    void remove(Transfer& t);
    void fail(const std::shared_ptr<Transfer>& t, const foundation::Error& error);
    // Called from inside curl's callbacks, so it just queues; dispatch() does the work later.
    void markDirty(Transfer& t) {
        if (t.dirty) return;
        t.dirty = true;
        dirty_.push_back(t.weak_from_this());
    }
    int active() const { return static_cast<int>(inMulti_.size()); }
    // The idle time-out, on the run loop's clock.
    void armTimeout(const std::shared_ptr<Transfer>& t, double seconds);

private:
    Driver() = default;
    static Driver*& instance() {
        static Driver* driver = nullptr;
        return driver;
    }
    static foundation::ErrorOr<std::unique_ptr<Driver>> create();
    static int socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*);
    static int timerCallback(CURLM*, long timeoutMs, void* userp);
    void onTimer();
    void afterCurl();
    void dispatch();
    void deliver(const std::shared_ptr<Transfer>& t);
    bool configure(Transfer& t);
    void restart(const std::shared_ptr<Transfer>& t, const URLRequest& request);
    void ensureWatches();
    void onEpoll();
    void endTransfer(Transfer& t);

    CURLM* multi_ = nullptr;
    int timerFd_ = -1;
    int epollFd_ = -1;
    foundation::RunLoop::WatchId timerWatch_ = 0;
    foundation::RunLoop::WatchId epollWatch_ = 0;
    // Keyed by the pointer curl hands back, so that pointer can be looked up before it is used.
    // The weak reference does not prolong a transfer's life.
    std::map<Transfer*, std::weak_ptr<Transfer>> inMulti_;
    std::deque<std::weak_ptr<Transfer>> dirty_;
    bool dispatching_ = false;
};

size_t headerCallback(char* buffer, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    size_t n = size * count;
    if (t->head.feed(std::string_view(buffer, n))) {
        // Heads of redirects are queued too; deliver() decides whether to follow them.
        t->events.push_back(ResponseEvent{t->head.response(t->current.url, t->decoding)});
        Driver::running().markDirty(*t);
    }
    return n;
}

size_t writeCallback(char* buffer, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    size_t n = size * count;
    // Chunks that arrive before the next delivery are joined: 10 and then 5 bytes reach the
    // delegate as one part of 15. Only the last event is extended, so data does not overtake a
    // head queued after it.
    if (!t->events.empty() && std::holds_alternative<DataEvent>(t->events.back()))
        std::get<DataEvent>(t->events.back()).bytes.append(buffer, n);
    else
        t->events.push_back(DataEvent{std::string(buffer, n)});
    Driver::running().markDirty(*t);
    return n;
}

// Upload progress: a change of the bytes sent becomes one send event (the
// latest waiting one is updated rather than queueing another).
int progressCallback(void* userdata, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(userdata);
    // curl also calls this when nothing has moved or the upload size is not known; neither is
    // worth an event.
    if (ulnow == t->bodySent || ultotal <= 0) return 0;
    t->bodySent = ulnow;
    if (!t->events.empty() && std::holds_alternative<SendEvent>(t->events.back()))
        t->events.back() = SendEvent{ulnow, ultotal};
    else
        t->events.push_back(SendEvent{ulnow, ultotal});
    Driver::running().markDirty(*t);
    return 0;
}

foundation::ErrorOr<std::unique_ptr<Driver>> Driver::create() {
    globalInit();
    // Any early return below destroys the half-built driver. Its address can be given to curl
    // already, because a later release() does not move the object.
    std::unique_ptr<Driver> d(new Driver());
    d->multi_ = curl_multi_init();
    if (!d->multi_) return makeError(kURLErrorUnknown, "curl_multi_init failed");
    curl_multi_setopt(d->multi_, CURLMOPT_SOCKETFUNCTION, &Driver::socketCallback);
    curl_multi_setopt(d->multi_, CURLMOPT_SOCKETDATA, d.get());
    curl_multi_setopt(d->multi_, CURLMOPT_TIMERFUNCTION, &Driver::timerCallback);
    curl_multi_setopt(d->multi_, CURLMOPT_TIMERDATA, d.get());
    // Non-blocking, because onTimer() reads until nothing is left.
    d->timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (d->timerFd_ < 0)
        return makeError(kURLErrorUnknown, std::string("timerfd_create failed: ") + std::strerror(errno));
    d->epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (d->epollFd_ < 0)
        return makeError(kURLErrorUnknown, std::string("epoll_create1 failed: ") + std::strerror(errno));
    return d;
}

// Only a driver whose set-up failed goes; one set up lives for the process.
Driver::~Driver() {
    // The members start as -1 or null, so just what create() managed to open is closed.
    if (epollFd_ >= 0) ::close(epollFd_);
    if (timerFd_ >= 0) ::close(timerFd_);
    if (multi_) curl_multi_cleanup(multi_);
}

// curl calls this only when what it waits for on a socket changes. A socket
// it has not told us of yet (no socket pointer assigned) is added to the
// epoll set and marked; a marked one is modified.
int Driver::socketCallback(CURL*, curl_socket_t s, int what, void* userp, void* socketp) {
    auto* d = static_cast<Driver*>(userp);
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(d->epollFd_, EPOLL_CTL_DEL, s, nullptr);
        return 0;
    }
    epoll_event ev{};
    // CURL_POLL_INOUT is 3, the bits of IN (1) and OUT (2) together, so two bit tests cover the
    // three cases.
    if (what & CURL_POLL_IN) ev.events |= EPOLLIN;
    if (what & CURL_POLL_OUT) ev.events |= EPOLLOUT;
    ev.data.fd = s;
    if (!socketp) {
        // A descriptor number curl reuses may still be in the set.
        if (::epoll_ctl(d->epollFd_, EPOLL_CTL_ADD, s, &ev) != 0 && errno == EEXIST)
            ::epoll_ctl(d->epollFd_, EPOLL_CTL_MOD, s, &ev);
        // The pointer comes back as `socketp` on the next call for this socket. Here its value
        // does not matter, only that it is not null.
        curl_multi_assign(d->multi_, s, d);
    } else if (::epoll_ctl(d->epollFd_, EPOLL_CTL_MOD, s, &ev) != 0 && errno == ENOENT) {
        ::epoll_ctl(d->epollFd_, EPOLL_CTL_ADD, s, &ev);
    }
    return 0;
}

int Driver::timerCallback(CURLM*, long timeoutMs, void* userp) {
    auto* d = static_cast<Driver*>(userp);
    // A zeroed spec disarms the timer, which is what curl asks for with -1. A delay of 0 would
    // therefore switch it off too, hence the 1 ns below. 1500 ms become 1 s and 500000000 ns.
    itimerspec spec{};
    if (timeoutMs >= 0) {
        if (timeoutMs == 0) {
            spec.it_value.tv_nsec = 1;  // as soon as possible, but not from inside curl
        } else {
            spec.it_value.tv_sec = timeoutMs / 1000;
            spec.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
        }
    }
    ::timerfd_settime(d->timerFd_, 0, &spec, nullptr);
    return 0;
}

void Driver::ensureWatches() {
    // Registered once; again only when the loop has dropped them (a test's
    // fresh loop).
    auto& loop = foundation::RunLoop::main();
    if (timerWatch_ && epollWatch_ && loop.isWatching(timerWatch_) && loop.isWatching(epollWatch_)) return;
    // One of the two may still be watched, so both are dropped before the pair is registered
    // again; otherwise a descriptor could be watched twice.
    if (timerWatch_) loop.unwatchFd(timerWatch_);
    if (epollWatch_) loop.unwatchFd(epollWatch_);
    timerWatch_ = loop.watchFd(timerFd_, POLLIN, [this](short) { onTimer(); });
    epollWatch_ = loop.watchFd(epollFd_, POLLIN, [this](short) { onEpoll(); });
}

void Driver::onEpoll() {
    epoll_event events[64];
    // The wait is 0 because the loop has already seen the set as readable. With more than 64 ready
    // sockets the rest keep the set readable and are served on the next turn.
    int n = ::epoll_wait(epollFd_, events, 64, 0);
    for (int i = 0; i < n; ++i) {
        int action = 0;
        // A hang-up counts as readable, so that curl reads and finds the end of the stream itself.
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) action |= CURL_CSELECT_IN;
        if (events[i].events & EPOLLOUT) action |= CURL_CSELECT_OUT;
        if (events[i].events & EPOLLERR) action |= CURL_CSELECT_ERR;
        int running = 0;
        curl_multi_socket_action(multi_, events[i].data.fd, action, &running);
    }
    // Runs after the whole batch, so that no delegate can cancel transfers and close sockets while
    // entries for them are still waiting in `events`.
    afterCurl();
}

void Driver::onTimer() {
    std::uint64_t expirations;
    // Reading clears the descriptor's readable state, without which the loop would wake again at
    // once. It comes before the call into curl, which may arm the timer anew.
    while (::read(timerFd_, &expirations, sizeof expirations) > 0) {
    }
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    afterCurl();
}

void Driver::afterCurl() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        // Taken now because the message is no longer valid once the handle has been removed.
        CURLcode code = msg->data.result;
        auto it = inMulti_.find(raw);
        if (it == inMulti_.end()) continue;
        auto t = it->second.lock();
        curl_multi_remove_handle(multi_, msg->easy_handle);
        // The transfer leaves the multi handle here, but its easy handle is kept until the end
        // event is delivered.
        inMulti_.erase(it);
        if (!t) continue;
        t->inMulti = false;
        // Queued behind what has already arrived, so the delegate gets the remaining data before
        // the end.
        t->events.push_back(DoneEvent{code, t->errorBuffer});
        markDirty(*t);
    }
    dispatch();
}

void Driver::dispatch() {
    if (dispatching_) return;  // the outer dispatch goes on with the rest
    dispatching_ = true;
    while (!dirty_.empty()) {
        // This strong reference keeps the transfer alive through deliver(), even if the delegate
        // destroys the connection that owns it.
        auto t = dirty_.front().lock();
        dirty_.pop_front();
        if (!t) continue;
        // Cleared before the delivery, so that events arriving during it can queue the transfer
        // again.
        t->dirty = false;
        deliver(t);
    }
    dispatching_ = false;
}

// Hands a transfer's events to its delegate in order. Each delegate call may cancel or destroy the
// connection, so the loop tests the transfer's state again before the next event and does not
// touch `conn` after such a call.
void Driver::deliver(const std::shared_ptr<Transfer>& t) {
    auto& loop = foundation::RunLoop::main();
    while (!t->ended && !t->events.empty() && t->owner && t->delegate) {
        // Moved out of the queue first, because cancel() inside the delegate call clears the
        // queue.
        Event ev = std::move(t->events.front());
        t->events.pop_front();
        // Upload progress counts as activity as well, so a slow but moving upload does not time
        // out.
        t->lastActivity = loop.now();
        URLConnection& conn = *t->owner;
        if (auto* r = std::get_if<ResponseEvent>(&ev)) {
            const URLResponse& resp = r->response;
            auto location = resp.headers.value("Location");
            if (isRedirectStatus(resp.statusCode) && location && !location->empty()) {
                if (t->redirects >= kMaxRedirects) {
                    fail(t, makeError(kURLErrorHTTPTooManyRedirects, "too many HTTP redirects"));
                    return;
                }
                auto next = resolveUrl(t->current.url, *location);
                if (!next) {
                    fail(t, makeError(kURLErrorBadServerResponse, "redirect to an invalid location"));
                    return;
                }
                URLRequest proposed = t->current;
                proposed.url = *next;
                int st = resp.statusCode;
                // 303 turns every method but HEAD into GET; 301 and 302 do so for POST alone. A
                // POST answered with 302 goes on as a GET without a body, a PUT answered with 302
                // stays a PUT, and 307 and 308 keep method and body.
                if ((st == 303 && proposed.method != "HEAD") || ((st == 301 || st == 302) && proposed.method == "POST")) {
                    proposed.method = "GET";
                    proposed.body.reset();
                    proposed.headers.remove("Content-Type");
                }
                // Credentials stay with the host they were meant for.
                if (hostOf(proposed.url) != hostOf(t->current.url)) proposed.headers.remove("Authorization");
                auto chosen = t->delegate->willSendRequest(conn, proposed, resp);
                // The delegate may have cancelled in that call, and then there is nothing left to
                // restart or report to.
                if (t->ended || !t->owner) return;
                if (chosen) {
                    restart(t, *chosen);
                    return;
                }
            }
            // Also reached when the delegate refuses a redirect: the redirect answer itself is
            // then delivered, and its body follows.
            t->delegate->didReceiveResponse(conn, resp);
        } else if (auto* d = std::get_if<DataEvent>(&ev)) {
            t->delegate->didReceiveData(conn, d->bytes);
        } else if (auto* up = std::get_if<SendEvent>(&ev)) {
            t->delegate->didSendBodyData(conn, up->sent, up->total);
        } else if (auto* done = std::get_if<DoneEvent>(&ev)) {
            auto* delegate = t->delegate;
            // Ended before the last call, so a delegate that destroys the connection there finds
            // nothing left to stop. `conn` is not used afterwards.
            endTransfer(*t);
            if (done->code == CURLE_OK)
                delegate->didFinishLoading(conn);
            else
                delegate->didFailWithError(conn, mapError(done->code, done->detail.c_str()));
            return;
        }
    }
}

// Closes a transfer without telling the delegate; the callers do that afterwards. Dropping the run
// loop's calls for it removes the pending idle check.
void Driver::endTransfer(Transfer& t) {
    t.ended = true;
    t.events.clear();
    remove(t);
    foundation::RunLoop::main().cancelAll(&t);
}

void Driver::fail(const std::shared_ptr<Transfer>& t, const foundation::Error& error) {
    // A transfer that has already ended stays as it is, so its delegate does not hear of a second
    // end.
    if (t->ended) return;
    auto* delegate = t->delegate;
    auto* owner = t->owner;
    endTransfer(*t);
    if (delegate && owner) delegate->didFailWithError(*owner, error);
}

// Builds a new easy handle from `current`, and runs again for each hop. The head parser and
// counters are reset because each hop is an exchange of its own. The transfer must not be in the
// multi handle, since the old easy handle is freed first.
bool Driver::configure(Transfer& t) {
    t.freeEasy();
    t.head = HeadParser();
    t.decoding = false;
    t.bodySent = 0;
    t.errorBuffer[0] = '\0';
    CURL* e = curl_easy_init();
    if (!e) return false;
    t.easy = e;
    const URLRequest& r = t.current;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // afterCurl() gets this pointer back to find the transfer that a finished handle belongs to.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Redirects stay with deliver(), which has to ask the delegate first.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // Without a body there is no upload to report, so curl's progress calls stay off.
    if (r.body && !r.body->empty()) {
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &progressCallback);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    }
    if (r.method == "GET" && !r.body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        // Tells curl that no body follows the head; otherwise it would wait for the announced
        // length.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // CUSTOMREQUEST changes just the method's name, and the body comes from the fields set
        // below. A GET that carries a body takes this path too.
        if (r.method == "POST")
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        // The conditional makes a temporary string, and binding it to the reference keeps it alive
        // to the end of this block.
        const std::string& body = r.body ? *r.body : std::string();
        if (r.body || r.method == "POST") {
            // The size has to be set before the copy: curl then copies that many bytes, where it
            // would otherwise stop at the first zero byte. A POST without a body sends a length of
            // 0.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : r.headers.fields()) {
        if (foundation::equalsIgnoringAsciiCase(name, "Accept-Encoding")) {
            // curl asks for the encodings and decodes the body itself.
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, value.c_str());
            t.decoding = true;
            continue;
        }
        // curl takes "Name:" without a value as a wish to remove that header; "Name;" sends it
        // with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    // Stops curl from adding "Expect: 100-continue" to larger uploads, which would hold the body
    // back while it waits for the server's consent.
    list = curl_slist_append(list, "Expect:");
    // Kept with the transfer because curl reads the list during the load and does not copy it.
    t.headerList = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    return true;
}

bool Driver::add(const std::shared_ptr<Transfer>& t) {
    if (!configure(*t)) return false;
    // The watches come first, because adding a handle makes curl arm the timer that starts the
    // transfer. Nothing is sent before the loop turns, so the delegate is not called from inside
    // start().
    ensureWatches();
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
        t->freeEasy();
        return false;
    }
    t->inMulti = true;
    inMulti_[t.get()] = t;
    return true;
}

// Accepts a transfer that is already out of the multi handle. The order matters for one that is
// still in: an easy handle has to leave the multi handle before it is freed.
void Driver::remove(Transfer& t) {
    if (t.inMulti && t.easy) {
        curl_multi_remove_handle(multi_, t.easy);
        inMulti_.erase(&t);
    }
    t.inMulti = false;
    t.freeEasy();
}

void Driver::restart(const std::shared_ptr<Transfer>& t, const URLRequest& request) {
    remove(*t);
    // Drops what is left of the redirect answer, its body and its end event, which would otherwise
    // be taken for the next hop's.
    t->events.clear();
    t->current = request;
    t->redirects += 1;
    // The delegate may have put in another URL, so the check made in start() is repeated.
    if (auto loadable = checkLoadable(request.url); loadable.isError()) {
        fail(t, loadable.error());
        return;
    }
    if (!add(t)) {
        fail(t, makeError(kURLErrorUnknown, "the connection could not be created"));
        return;
    }
    armTimeout(t, request.timeoutInterval);
}

// Keeps one delayed check pending instead of moving a timer with each event. With a limit of 60 s
// and the last event at 45 s, the check at 60 s finds 15 s of idle time and schedules itself 45 s
// later, for 105 s.
void Driver::armTimeout(const std::shared_ptr<Transfer>& t, double seconds) {
    auto& loop = foundation::RunLoop::main();
    // Removes the check left from an earlier hop, so that a single one is pending.
    loop.cancelAll(t.get());
    t->lastActivity = loop.now();
    // Written as a negation so that NaN also means no time-out, like zero and negative values.
    if (!(seconds > 0)) return;
    std::weak_ptr<Transfer> weak = t;
    struct Check {
        static void schedule(std::weak_ptr<Transfer> weak, double delay) {
            auto t = weak.lock();
            if (!t) return;
            foundation::RunLoop::main().performAfter(t.get(), "timeout", delay, [weak] { fire(weak); });
        }
        static void fire(const std::weak_ptr<Transfer>& weak) {
            auto t = weak.lock();
            if (!t || t->ended) return;
            double timeout = t->current.timeoutInterval;
            double idle = foundation::RunLoop::main().now() - t->lastActivity;
            // The small margin absorbs rounding; without it a check that runs right on time could
            // reschedule itself for a tiny delay.
            if (idle + 1e-9 < timeout) {
                schedule(weak, timeout - idle);
                return;
            }
            Driver::running().fail(t, makeError(kURLErrorTimedOut, "The request timed out."));
        }
    };
    Check::schedule(weak, seconds);
}

}  // namespace

// A transfer still known to curl has to be taken out first, because curl holds raw pointers to it
// in its callback data.
URLConnection::Transfer::~Transfer() {
    if (inMulti) Driver::running().remove(*this);
    freeEasy();
    foundation::RunLoop::main().cancelAll(this);
}

URLConnection::URLConnection(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

// Failures before the load starts come back as the returned error and are not sent to the
// delegate. Later ones go to the delegate.
foundation::ErrorOr<std::unique_ptr<URLConnection>> URLConnection::start(const URLRequest& request,
                                                                         URLConnectionDelegate* delegate) {
    foundation::ensureMainThread();
    globalInit();
    ZB_TRY(checkLoadable(request.url));
    Driver* driver = ZB_TRY(Driver::shared());
    auto t = std::make_shared<Transfer>();
    t->original = request;
    t->current = request;
    t->delegate = delegate;
    // Made before the transfer is added, so that `owner` is set when events come. If adding fails,
    // its destructor cancels the transfer.
    std::unique_ptr<URLConnection> conn(new URLConnection(t));
    t->owner = conn.get();
    if (!driver->add(t)) return makeError(kURLErrorUnknown, "the connection could not be created");
    driver->armTimeout(t, request.timeoutInterval);
    return conn;
}

URLConnection::~URLConnection() { cancel(); }

void URLConnection::cancel() {
    if (!transfer_) return;
    auto& t = *transfer_;
    // Cleared first, so that a deliver() further up the stack stops after the current call.
    // `transfer_` itself stays, so both request getters still work after a cancel.
    t.delegate = nullptr;
    t.owner = nullptr;
    if (!t.ended) {
        t.ended = true;
        t.events.clear();
        Driver::running().remove(t);
        foundation::RunLoop::main().cancelAll(&t);
    }
}

const URLRequest& URLConnection::currentRequest() const { return transfer_->current; }
const URLRequest& URLConnection::originalRequest() const { return transfer_->original; }

int URLConnection::activeCount() { return Driver::activeTransfers(); }

// Blocks the calling thread until the load ends, without the Driver or the run loop. curl follows
// the redirects here, and each new head replaces the one before, so the last one is returned.
foundation::ErrorOr<URLConnection::Answer> URLConnection::sendSynchronousRequest(const URLRequest& request) {
    globalInit();
    ZB_TRY(checkLoadable(request.url));
    struct Sink {
        HeadParser head;
        std::string body;
        std::string url;
        bool decoding = false;
        std::optional<URLResponse> response;
    } sink;
    sink.url = request.url;
    CURL* e = curl_easy_init();
    if (!e) return makeError(kURLErrorUnknown, "the connection could not be created");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    // Whole seconds, rounded up: 2.5 becomes 3. It limits connecting and stalls, not the total
    // time.
    long timeout = request.timeoutInterval > 0 ? static_cast<long>(request.timeoutInterval + 0.999) : 0;
    if (timeout > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeout);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeout);
    }
    // The plus turns the lambda into a plain function pointer; curl_easy_setopt() is variadic and
    // would not convert it by itself.
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION,
                     +[](char* b, size_t s, size_t n, void* u) -> size_t {
                         auto* k = static_cast<Sink*>(u);
                         if (k->head.feed(std::string_view(b, s * n)))
                             k->response = k->head.response(k->url, k->decoding);
                         return s * n;
                     });
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* b, size_t s, size_t n, void* u) -> size_t {
        static_cast<Sink*>(u)->body.append(b, s * n);
        return s * n;
    });
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_slist* list = detail::setMethodAndHeaders(e, request, sink.decoding);
    CURLcode code = curl_easy_perform(e);
    char* effective = nullptr;
    // After redirects this is the last URL loaded, not the requested one. The text belongs to the
    // handle, so it is copied before the cleanup.
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective && sink.response)
        sink.response->url = effective;
    curl_slist_free_all(list);
    curl_easy_cleanup(e);
    if (code != CURLE_OK) return mapError(code, errorBuffer);
    Answer answer;
    if (sink.response) answer.response = std::move(*sink.response);
    answer.body = std::move(sink.body);
    return answer;
}

}  // namespace net
