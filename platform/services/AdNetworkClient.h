#pragma once

// One scripted ad-network banner client, parameterised by the network's
// family ("admob", "inmobi", "mopub", ...). It stands in for the networks'
// own SDKs: a load POSTs
//   {"unit", "size", "childDirected", "personalised", "keywords"}
// (plus "advertisingId" and "position" when the caller gives them) to the
// endpoint configured under "/ads/networks/<family>", and the answer is a
// script:
//   {"result": "fill", "image": base64 PNG, "html": text,
//    "events": [{"after": seconds,
//                "type": "click"|"present"|"willDismiss"|"dismiss"|"close"}],
//    "delay": seconds (the SDK reports the answer that much later),
//    "position": text (the placement the answer is for; default: the request's),
//    "thread": "worker"}
//   {"result": "nofill", "code": native code}
//   {"result": "error", "code": native code, "domain": text}
//   {"result": "none"}                       (nothing is ever reported)
// An event with "onShow": true is held until startShowEvents() (the ad went
// on screen) and timed from then; the others run on the main loop's clock
// from the fill. With
// "thread": "worker" every report of that answer comes from the client's one
// report thread, in order, as some networks' SDKs report from a thread of
// their own; otherwise reports come on the main thread.
//
// Loads start on the main thread. The listener is not owned and must outlive
// the client (the client's report thread delivers what it was handed and is
// joined before the client is destroyed). A listener may destroy the client
// from inside a report: from the report thread, the reports still queued go
// with the client and the main loop joins the thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"

namespace services {

class AdNetworkClient;

struct AdLoadRequest {
    std::string unit;
    nlohmann::json size;  // the network's size code or a "WxH" text
    bool childDirected = true;
    bool personalised = false;
    std::string keywords;
    std::optional<std::string> advertisingId;
    std::optional<std::string> position;
    // "interstitial" for a full-screen ad; none for a banner (not sent).
    std::optional<std::string> kind;
};

enum class AdNetworkEvent { Click, Present, WillDismiss, Dismiss, Close };

class AdNetworkListener {
public:
    virtual ~AdNetworkListener() = default;
    virtual void adNetworkDidLoad(AdNetworkClient& client) = 0;
    // `error.code` is the network's own code; a transport failure has the
    // domain kTransportDomain.
    virtual void adNetworkDidFail(AdNetworkClient& client, const foundation::Error& error) = 0;
    virtual void adNetworkEvent(AdNetworkClient& client, AdNetworkEvent event) {}
};

class AdNetworkClient : public foundation::RunLoopTarget {
public:
    static constexpr const char* kEndpointSetting = "/ads/networks/";
    static constexpr const char* kTransportDomain = "AdNetworkTransport";
    static constexpr double kRequestTimeout = 30.0;

    AdNetworkClient(std::string family, AdNetworkListener* listener);
    ~AdNetworkClient() override;

    const std::string& family() const { return family_; }
    // The configured endpoint, or none (the network is off).
    static std::optional<std::string> endpoint(const std::string& family);

    // Starts a load (cancelling one in flight and the timed events of the
    // last fill); false when no endpoint is configured or the URL is refused.
    bool load(const AdLoadRequest& request);
    void cancel();
    bool isLoading() const;

    // What the last fill carried.
    const std::string& creativeImage() const { return image_; }
    const std::string& lastHtml() const { return html_; }
    // The placement the last answer named (the request's when it named none).
    const std::string& answerPosition() const { return answerPosition_; }
    // The whole last answer (main thread; empty before one).
    const nlohmann::json& lastAnswer() const { return lastAnswer_; }
    // Arms the last fill's "onShow" events, timed from now.
    void startShowEvents();

    // The no-fill mark: set before a failure whose code is 0 is reported,
    // cleared by any other failure and by clearNoFillMark().
    bool noFillMark() const { return noFillMark_.load(); }
    void clearNoFillMark() { noFillMark_ = false; }

    // Loads started (tests and diagnostics).
    int loadCount() const { return loads_; }

private:
    struct Load;
    void finished(const std::string& body, std::optional<foundation::Error> transport);
    void handleAnswer(const nlohmann::json& answer);
    void deliver(bool worker, std::function<void()> report);
    void armEvents(const nlohmann::json& events, bool onShow, bool worker);

    std::string family_;
    AdNetworkListener* listener_;
    std::unique_ptr<Load> load_;
    std::string image_, html_, requestPosition_, answerPosition_;
    nlohmann::json lastAnswer_;
    bool lastWorker_ = false;
    std::atomic<bool> noFillMark_{false};
    int loads_ = 0;
    // The SDK's own thread, started with the first report that needs it.
    class ReportThread;
    std::unique_ptr<ReportThread> reports_;
};

// The "image" field's base64 (foundation::base64Decode with the standard
// alphabet, read up to the padding, line breaks skipped); none on a bad
// character. Written padded, on one line.
std::optional<std::string> decodeBase64(const std::string& text);
std::string encodeBase64(const std::string& bytes);

}  // namespace services
