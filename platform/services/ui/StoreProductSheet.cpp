/*
 * Fetches one product record over HTTP and shows its name on a white screen with a "Done" button.
 * loadProduct() checks the parameters, builds the lookup URL and starts a connection that reports
 * to a Loader. The Loader gathers status and body and hands them to loaded(), which turns them
 * into product_ or an error, refreshes the label and runs the completion. The view may be built
 * before or after the answer comes, so loadView() and loaded() both end in refreshView().
 */
#include "platform/services/ui/StoreProductSheet.h"

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace services {

namespace {

// An identifier may come as text or as an integer: "123" and 123 give the same query value. Other
// types, floating point included, give an empty string, which loadProduct() treats as absent.
std::string parameterText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    return {};
}

constexpr int kNameTag = 1;

}  // namespace

// Collects the lookup's answer.
struct StoreProductSheet::Loader : net::URLConnectionDelegate {
    StoreProductSheet* sheet;
    int status = 0;
    std::string body;
    explicit Loader(StoreProductSheet* s) : sheet(s) {}
    void didReceiveResponse(net::URLConnection&, const net::URLResponse& r) override { status = r.statusCode; }
    void didReceiveData(net::URLConnection&, std::string_view bytes) override {
        // The size is tested before the append, so the body can pass 4 MiB (4 << 20 = 4194304
        // bytes) by part of one chunk. Later chunks are dropped, and a JSON object cut short that
        // way fails to parse in loaded().
        if (body.size() < (4u << 20)) body.append(bytes);
    }
    void didFailWithError(net::URLConnection&, const foundation::Error& e) override { sheet->loaded(0, {}, e); }
    void didFinishLoading(net::URLConnection&) override { sheet->loaded(status, body, std::nullopt); }
};

StoreProductSheet::StoreProductSheet() = default;

// Ends the connection while the Loader it reports to and the other members still exist.
StoreProductSheet::~StoreProductSheet() { connection_.reset(); }

void StoreProductSheet::loadProduct(const nlohmann::json& parameters, Completion done) {
    // The connection goes first because it was started with a raw pointer to the Loader.
    connection_.reset();
    loader_.reset();
    done_ = std::move(done);
    product_ = nullptr;
    auto fail = [this](long code, const std::string& message) {
        // The task holds its own copy of the callback, so a failure already posted still reaches
        // its caller if another load replaces done_ before it runs.
        foundation::TaskRunner::main().post(foundation::bindWeak(
            weakFactory_.handle(), [callback = done_, code, message](StoreProductSheet&) {
                if (callback) callback(false, foundation::Error{kErrorDomain, code, message});
            }));
    };
    auto base = foundation::Config::shared().string(kBaseURLSetting);
    if (!base) return fail(kNoStoreConfigured, "No store is configured.");
    std::string id = parameters.is_object() && parameters.contains(kParameterITunesItemIdentifier)
                         ? parameterText(parameters[kParameterITunesItemIdentifier])
                         : std::string();
    // Parameters that are not an object end here too, since they leave the identifier empty.
    if (id.empty()) return fail(kNoItemIdentifier, "No product was named.");
    // Trailing slashes are cut so that a base ending in "shop//" gives "shop/lookup?id=..." and
    // not an empty path segment.
    std::string url = *base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/lookup?id=" + foundation::percentEncode(id, foundation::ByteSet::unreserved());
    if (parameters.contains(kParameterAffiliateToken)) {
        std::string token = parameterText(parameters[kParameterAffiliateToken]);
        if (!token.empty()) url += "&at=" + foundation::percentEncode(token, foundation::ByteSet::unreserved());
    }
    net::URLRequest request;
    request.url = url;
    request.timeoutInterval = 60;
    loader_ = std::make_unique<Loader>(this);
    connection_ = net::URLConnection::start(request, loader_.get()).valueOr(nullptr);
    // A connection that could not start is null here; the Loader is dropped with it and the
    // failure takes the same posted route as the checks above.
    if (!connection_) {
        loader_.reset();
        fail(kBadAnswer, "The store's address cannot be loaded.");
    }
}

void StoreProductSheet::loaded(int status, const std::string& body, foundation::OptError error) {
    // Called by the connection: release it on a later turn.
    std::shared_ptr<net::URLConnection> finished(connection_.release());
    // `body` refers to the Loader's own string, so this pointer also keeps the text valid for the
    // parse below.
    std::shared_ptr<Loader> loader(loader_.release());
    foundation::TaskRunner::main().post([finished, loader] {});
    // Moved out before it is called, so a completion that starts another load does not have its
    // new done_ cleared here.
    Completion done = std::move(done_);
    done_ = nullptr;
    if (!error) {
        if (status < 200 || status > 299) {
            error = foundation::Error{kErrorDomain, kBadAnswer, "The store answered " + std::to_string(status) + "."};
        } else {
            // With exceptions off, unreadable text gives a discarded value whose is_object() is
            // false, so it falls into the kBadAnswer case.
            auto answer = nlohmann::json::parse(body, nullptr, false);
            if (!answer.is_object() || !answer.contains("results") || !answer["results"].is_array()) {
                error = foundation::Error{kErrorDomain, kBadAnswer, "The store's answer cannot be read."};
            } else if (answer["results"].empty() || !answer["results"][0].is_object()) {
                error = foundation::Error{kErrorDomain, kProductNotFound, "The store has no such product."};
            } else {
                product_ = answer["results"][0];
            }
        }
    }
    refreshView();
    // Runs last: product_ and the label are already up to date, and nothing after it touches the
    // sheet.
    if (done) done(!error, error);
}

void StoreProductSheet::finish() {
    if (auto d = delegate()) d->productViewControllerDidFinish(*this);
}

void StoreProductSheet::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::white());
    ui::Rect b = view()->bounds();
    // In a view 320 wide the label gets 280, a margin of 20 on both sides; max() stops the width
    // going negative in a view narrower than 40.
    auto name = std::make_shared<ui::Label>(ui::Rect{{20, 60}, {std::max(0.0, b.size.width - 40), 40}});
    name->setTag(kNameTag);
    view()->addSubview(name);
    auto done = std::make_shared<ui::Button>(ui::Rect{{std::max(0.0, b.size.width - 80), 20}, {70, 30}});
    done->setTitle("Done");
    done->setTitleColor(ui::Color::rgb(0, 0.48, 1));
    done->addTarget(ui::ControlEvent::TouchUpInside,
                    foundation::bindWeak(weakFactory_.handle(), [](StoreProductSheet& sheet, ui::Control&) {
                        sheet.finish();
                    }));
    view()->addSubview(done);
    // Shows a record that arrived before the view existed.
    refreshView();
}

void StoreProductSheet::refreshView() {
    if (!isViewLoaded()) return;
    if (auto* label = dynamic_cast<ui::Label*>(view()->viewWithTag(kNameTag))) {
        // Stays empty without a usable "trackName", so a failed load clears the name of an earlier
        // product.
        std::string text;
        if (product_.is_object() && product_.contains("trackName") && product_["trackName"].is_string())
            text = product_["trackName"].get<std::string>();
        label->setText(text);
    }
}

}  // namespace services
