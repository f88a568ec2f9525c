#include "platform/services/AdNetworkClient.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/JsonNumber.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLConnection.h"

namespace services {

using nlohmann::json;

namespace {
// The member's text, or `fallback` when it is missing or not a text.
std::string text(const json& object, const char* key, const std::string& fallback = {}) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}
}  // namespace

// One thread that runs the reports handed to it, in order: a network's SDK
// that reports from a thread of its own. Its owner joins it, after the
// reports already handed over have run. An owner destroyed by one of the
// reports, on the thread itself, cannot wait for it: the reports still
// queued go with their client, and the main loop joins the thread once that
// report has returned.
class AdNetworkClient::ReportThread {
public:
    ReportThread() : state_(std::make_shared<State>()), thread_([state = state_] { run(*state); }) {}
    ~ReportThread() {
        const bool own = std::this_thread::get_id() == thread_.get_id();
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->stopping = true;
            if (own) state_->reports.clear();
        }
        state_->wake.notify_one();
        if (!own) {
            thread_.join();
            return;
        }
        // Joined when the main loop has run the task, or drops it unrun.
        foundation::TaskRunner::main().post([joining = std::make_shared<Joining>(std::move(thread_))] {});
    }
    ReportThread(const ReportThread&) = delete;
    ReportThread& operator=(const ReportThread&) = delete;

    void post(std::function<void()> report) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->reports.push_back(std::move(report));
        }
        state_->wake.notify_one();
    }

private:
    // What the thread shares with its owner; the thread's own share keeps
    // it once the owner is gone.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> reports;
        bool stopping = false;
    };

    // A thread joined with its holder.
    struct Joining {
        explicit Joining(std::thread t) : thread(std::move(t)) {}
        Joining(const Joining&) = delete;
        Joining& operator=(const Joining&) = delete;
        // Should the main loop be done with the task before the thread let
        // go of its own copy, the thread has nothing left to wait for.
        ~Joining() {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
        std::thread thread;
    };

    static void run(State& state) {
        std::unique_lock<std::mutex> lock(state.mutex);
        for (;;) {
            state.wake.wait(lock, [&state] { return state.stopping || !state.reports.empty(); });
            if (state.reports.empty()) return;
            auto report = std::move(state.reports.front());
            state.reports.pop_front();
            lock.unlock();
            report();
            lock.lock();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;  // last: starts once the rest is made
};

struct AdNetworkClient::Load : net::URLConnectionDelegate {
    AdNetworkClient* owner = nullptr;
    std::unique_ptr<net::URLConnection> connection;
    int status = 0;
    std::string body;

    void didReceiveResponse(net::URLConnection&, const net::URLResponse& response) override {
        status = response.statusCode;
    }
    void didReceiveData(net::URLConnection&, std::string_view bytes) override { body.append(bytes); }
    void didFailWithError(net::URLConnection&, const foundation::Error& error) override {
        owner->finished({}, foundation::Error{kTransportDomain, error.code, error.message});
    }
    void didFinishLoading(net::URLConnection&) override {
        if (status < 200 || status > 299) {
            owner->finished({}, foundation::Error{kTransportDomain, status, "HTTP status " + std::to_string(status)});
        } else {
            owner->finished(body, std::nullopt);
        }
    }
};

AdNetworkClient::AdNetworkClient(std::string family, AdNetworkListener* listener)
    : family_(std::move(family)), listener_(listener) {}

AdNetworkClient::~AdNetworkClient() {
    cancel();
    reports_.reset();
}

std::optional<std::string> AdNetworkClient::endpoint(const std::string& family) {
    return foundation::Config::shared().string(kEndpointSetting + family);
}

bool AdNetworkClient::load(const AdLoadRequest& request) {
    foundation::ensureMainThread();
    cancel();
    auto url = endpoint(family_);
    if (!url) return false;
    json body = {{"unit", request.unit},
                 {"size", request.size},
                 {"childDirected", request.childDirected},
                 {"personalised", request.personalised},
                 {"keywords", request.keywords}};
    if (request.advertisingId) body["advertisingId"] = *request.advertisingId;
    if (request.position) body["position"] = *request.position;
    if (request.kind) body["kind"] = *request.kind;
    requestPosition_ = request.position.value_or("");
    net::URLRequest http;
    http.url = *url;
    http.method = "POST";
    http.headers.set("Content-Type", "application/json");
    http.body = body.dump();
    http.timeoutInterval = kRequestTimeout;
    auto load = std::make_unique<Load>();
    load->owner = this;
    load->connection = net::URLConnection::start(http, load.get()).valueOr(nullptr);
    if (!load->connection) return false;
    load_ = std::move(load);
    ++loads_;
    return true;
}

void AdNetworkClient::cancel() {
    cancelAllCalls();
    if (load_) {
        load_->connection->cancel();
        // The connection may be the caller of this cancel; let the loop free it.
        auto* old = load_.release();
        foundation::TaskRunner::main().post([old] { delete old; });
    }
}

bool AdNetworkClient::isLoading() const { return load_ != nullptr; }

void AdNetworkClient::finished(const std::string& body, std::optional<foundation::Error> transport) {
    // The connection is inside its own callback: free it after the call.
    auto* done = load_.release();
    foundation::TaskRunner::main().post([done] { delete done; });
    if (transport) {
        noFillMark_ = false;
        auto error = *transport;
        deliver(false, [this, error] { listener_->adNetworkDidFail(*this, error); });
        return;
    }
    json answer = json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        noFillMark_ = false;
        foundation::Error error{kTransportDomain, -1, "unreadable answer"};
        deliver(false, [this, error] { listener_->adNetworkDidFail(*this, error); });
        return;
    }
    handleAnswer(answer);
}

void AdNetworkClient::handleAnswer(const json& answer) {
    auto delay = answer.find("delay");
    if (delay != answer.end() && delay->is_number() && delay->get<double>() > 0 && delay->get<double>() < 86400) {
        json now = answer;
        now.erase("delay");
        performAfter("answer", delay->get<double>(), [this, now] { handleAnswer(now); });
        return;
    }
    const std::string result = text(answer, "result");
    lastAnswer_ = answer;
    const bool worker = text(answer, "thread") == "worker";
    answerPosition_ = text(answer, "position", requestPosition_);
    auto code = [&] {
        auto it = answer.find("code");
        return it != answer.end() ? foundation::JsonNumber::integer<long>(*it).value_or(-1L) : -1L;
    };
    if (result == "fill") {
        auto image = decodeBase64(text(answer, "image"));
        image_ = image ? *image : std::string();
        html_ = text(answer, "html");
        lastAnswer_ = answer;
        lastWorker_ = worker;
        deliver(worker, [this] { listener_->adNetworkDidLoad(*this); });
        auto events = answer.find("events");
        if (events != answer.end() && events->is_array()) armEvents(*events, false, worker);
    } else if (result == "nofill" || result == "error") {
        foundation::Error error{text(answer, "domain", family_), code(), result};
        noFillMark_ = error.code == 0;
        deliver(worker, [this, error] { listener_->adNetworkDidFail(*this, error); });
    } else if (result != "none") {
        foundation::Log::write("Ad network " + family_ + ": unknown answer \"" + result + "\"");
        foundation::Error error{kTransportDomain, -1, "unknown answer"};
        noFillMark_ = false;
        deliver(worker, [this, error] { listener_->adNetworkDidFail(*this, error); });
    }
}

void AdNetworkClient::startShowEvents() {
    auto events = lastAnswer_.find("events");
    if (events != lastAnswer_.end() && events->is_array()) armEvents(*events, true, lastWorker_);
}

void AdNetworkClient::armEvents(const json& events, bool onShow, bool worker) {
    int n = 0;
    for (const auto& e : events) {
        if (!e.is_object()) continue;
        if (e.value("onShow", false) != onShow) continue;
        auto at = e.find("after");
        double after = at != e.end() && at->is_number() ? at->get<double>() : 0.0;
        std::string type = text(e, "type");
        AdNetworkEvent event;
        if (type == "click") event = AdNetworkEvent::Click;
        else if (type == "present") event = AdNetworkEvent::Present;
        else if (type == "willDismiss") event = AdNetworkEvent::WillDismiss;
        else if (type == "dismiss") event = AdNetworkEvent::Dismiss;
        else if (type == "close") event = AdNetworkEvent::Close;
        else continue;
        performAfter(std::string(onShow ? "show" : "event") + std::to_string(n++), after >= 0 && after < 86400 ? after : 0,
                     [this, worker, event] { deliver(worker, [this, event] { listener_->adNetworkEvent(*this, event); }); });
    }
}

void AdNetworkClient::deliver(bool worker, std::function<void()> report) {
    if (!worker) {
        report();
        return;
    }
    if (!reports_) reports_ = std::make_unique<ReportThread>();
    reports_->post(std::move(report));
}

// The image field of an answer: standard alphabet, read up to the padding,
// line breaks skipped.
std::optional<std::string> decodeBase64(const std::string& text) {
    return foundation::base64Decode(text, {foundation::Base64Alphabet::Standard, "\r\n", false});
}

std::string encodeBase64(const std::string& bytes) { return foundation::base64Encode(bytes); }

}  // namespace services
