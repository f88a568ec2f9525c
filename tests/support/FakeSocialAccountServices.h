/*
 * Checks signed and token-bearing requests against one set of example credentials and answers with
 * scripted statuses and bodies. A handler works out whether the request's credentials hold, hands
 * that verdict to note() for the record, and then writes the answer. The public credential fields
 * serve both these checks and storeCredentials(), so change them before configure() and the first
 * request. server.port must be final by then too, as the configured URLs and the URLs that get
 * signed come from base().
 */
#pragma once

// The device accounts' services on a loopback cpp-httplib server, for tests
// and by hand (zibbo-fake-accounts): Twitter's credential check (checking
// the OAuth 1.0a signature), the video host's upload ("/api/upload",
// checking the OAuth Echo it is handed against the same signature), the
// Graph video upload ("/me/videos") and the status endpoints of the compose
// sheets (Twitter signed, Facebook and Sina Weibo with a bearer token).
// Answers can be scripted; every request is recorded, multipart fields
// included (a file part as "<file name>|<content type>|<size>").
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "platform/foundation/Config.h"
#include "platform/services/OAuth1Signature.h"
#include "platform/services/ui/AccountStore.h"
#include "support/FakeServiceSupport.h"

namespace zbtest {

class FakeSocialAccountServices {
public:
    struct Seen {
        std::string method, path, body, authorization;
        std::map<std::string, std::string> fields;
        // The verdict of whichever check the endpoint makes: an OAuth signature, a bearer token or
        // an access_token field. It is true for /terms, which checks nothing.
        bool signatureOk = false;
    };

    std::string consumerKey = "example-consumer-key";
    std::string consumerSecret = "example-consumer-secret";
    std::string twitterToken = "111-example-token";
    std::string twitterTokenSecret = "example-token-secret";
    std::string facebookToken = "example-facebook-token";
    std::string weiboToken = "example-weibo-token";

    // Scripted answers.
    int uploadStatus = 200;
    std::optional<std::string> uploadAnswer;  // none: "ok" with this server's media address
    int graphStatus = 200;
    std::string graphAnswer = R"({"id":"123"})";
    int statusStatus = 200;

    FakeSocialAccountServices() {
        auto& s = server.server;
        s.Get("/1.1/account/verify_credentials.json", [this](const httplib::Request& req, httplib::Response& res) {
            const bool ok = oauthValid("GET", base() + req.path, req.get_header_value("Authorization"));
            note(req, ok);
            res.status = ok ? 200 : 401;
            res.set_content(ok ? R"({"id":111,"screen_name":"zibbo_example"})" : R"({"errors":[{"code":32}]})",
                            "application/json");
        });
        s.Get("/terms", [this](const httplib::Request& req, httplib::Response& res) {
            note(req, true);
            res.set_content("<html><body><h2>Vazod terms (example)</h2><p>Example terms of the video host.</p>"
                            "</body></html>",
                            "text/html");
        });
        s.Post("/api/upload", [this](const httplib::Request& req, httplib::Response& res) {
            // The client passes on the header it would send to the credential check, so the
            // signature is verified for GET and verifyURL() although this request is a POST to
            // another path.
            const bool ok = field(req, "x_auth_service_provider") == verifyURL() &&
                            oauthValid("GET", verifyURL(), field(req, "x_verify_credentials_authorization"));
            note(req, ok);
            if (!ok) {
                // The refusal travels as status 200 with stat "fail" in the body, so uploadStatus
                // has no part in it and a client has to read the body.
                res.status = 200;
                res.set_content(R"({"rsp":{"stat":"fail","err":{"code":1001,"msg":"Invalid twitter credentials"}}})",
                                "application/json");
                return;
            }
            res.status = uploadStatus;
            res.set_content(uploadAnswer ? *uploadAnswer
                                         : nlohmann::json{{"rsp", {{"stat", "ok"}, {"media_url", base() + "/v/abc123"}}}}
                                               .dump(),
                            "application/json");
        });
        s.Post("/me/videos", [this](const httplib::Request& req, httplib::Response& res) {
            // A wrong token shows in the record's signatureOk alone; the answer is graphStatus and
            // graphAnswer either way.
            note(req, field(req, "access_token") == facebookToken);
            res.status = graphStatus;
            res.set_content(graphAnswer, "application/json");
        });
        s.Post("/1.1/statuses/update.json", [this](const httplib::Request& req, httplib::Response& res) {
            const bool ok = oauthValid("POST", base() + req.path, req.get_header_value("Authorization"));
            note(req, ok);
            res.status = ok ? statusStatus : 401;
            res.set_content("{}", "application/json");
        });
        for (const auto& [path, token] : {std::pair<const char*, std::string*>{"/facebook/me/feed", &facebookToken},
                                          std::pair<const char*, std::string*>{"/weibo/statuses/update", &weiboToken}}) {
            // The lambda captures this pointer because C++17 does not allow capturing a structured
            // binding. Going through the pointer reads the token at request time, so a value
            // changed after construction counts.
            std::string* expected = token;
            s.Post(path, [this, expected](const httplib::Request& req, httplib::Response& res) {
                const bool ok = req.get_header_value("Authorization") == "Bearer " + *expected;
                note(req, ok);
                res.status = ok ? statusStatus : 401;
                res.set_content("{}", "application/json");
            });
        }
    }
    // seen_ is declared after server and so destroyed before it; the handlers must have stopped by
    // then.
    ~FakeSocialAccountServices() { server.stop(); }
    void start() { server.start(); }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port); }
    std::string verifyURL() const { return base() + "/1.1/account/verify_credentials.json"; }

    // Points the configuration at these services: one account per service
    // (none for a service listed in `withoutAccounts`).
    void configure(const std::vector<std::string>& withoutAccounts = {}) {
        auto& c = foundation::Config::shared();
        c.setValue("/accounts/twitter/consumerKey", consumerKey);
        c.setValue("/accounts/twitter/consumerSecret", consumerSecret);
        c.setValue("/accounts/twitter/statusURL", base() + "/1.1/statuses/update.json");
        c.setValue("/accounts/facebook/statusURL", base() + "/facebook/me/feed");
        c.setValue("/accounts/sinaweibo/statusURL", base() + "/weibo/statuses/update");
        for (const char* service : {"twitter", "facebook", "sinaweibo"}) {
            bool none = false;
            for (const auto& w : withoutAccounts) none = none || w == service;
            // The identifier, such as twitter-1, must equal the one written out in
            // storeCredentials(). A service without accounts gets an empty array, not a missing
            // key.
            c.setValue(std::string("/accounts/") + service + "/accounts",
                       none ? nlohmann::json::array()
                            : nlohmann::json::array({{{"identifier", std::string(service) + "-1"},
                                                      {"username", "zibbo_example"}}}));
        }
        c.setValue("/twitter/apiBaseURL", base());
        c.setValue("/vazod/uploadBaseURL", base());
        c.setValue("/vazod/termsURL", base() + "/terms");
        c.setValue("/facebook/appId", "000000000000001");
        c.setValue("/facebook/graphVideoBaseURL", base());
        // Stores credentials for all three services, those in withoutAccounts included.
        storeCredentials();
    }

    // The example accounts' credentials in the keychain (the folder of the
    // current context).
    void storeCredentials() {
        using services::AccountService;
        services::AccountStore::storeCredential({AccountService::Twitter, "twitter-1", "zibbo_example"},
                                                {twitterToken, twitterTokenSecret});
        services::AccountStore::storeCredential({AccountService::Facebook, "facebook-1", "zibbo_example"},
                                                {facebookToken, ""});
        services::AccountStore::storeCredential({AccountService::SinaWeibo, "sinaweibo-1", "zibbo_example"},
                                                {weiboToken, ""});
    }

    std::vector<Seen> seen(const std::string& path) { return seen_.withPath(path); }

    LoopbackServer server;

private:
    // Looks for a multipart part first, then for a query or urlencoded field. An absent key gives
    // an empty string, which fails the checks made with the default credentials.
    static std::string field(const httplib::Request& req, const std::string& key) {
        if (req.has_file(key)) return req.get_file_value(key).content;
        return req.get_param_value(key);
    }

    // Undoes percent-encoding and leaves + as it is, since OAuth writes a space as %20. For %2B
    // the two digits give 0x2B, a plus sign, and i ends on the B. A % with fewer than two
    // characters after it is copied unchanged.
    static std::string decode(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // An "OAuth k="v", ..." value signed for this request with the known
    // consumer and token.
    bool oauthValid(const std::string& method, const std::string& url, const std::string& header) const {
        if (header.rfind("OAuth ", 0) != 0) return false;
        std::map<std::string, std::string> values;
        // 6 is the length of the "OAuth " prefix. For OAuth oauth_token="a%2Bb", followed by
        // another pair, eq is 17 and close is 24; the value becomes a+b, and at moves past the
        // comma and space to 27.
        size_t at = 6;
        while (at < header.size()) {
            const auto eq = header.find("=\"", at);
            if (eq == std::string::npos) break;
            const auto close = header.find('"', eq + 2);
            if (close == std::string::npos) return false;
            values[header.substr(at, eq - at)] = decode(header.substr(eq + 2, close - eq - 2));
            at = close + 1;
            while (at < header.size() && (header[at] == ',' || header[at] == ' ')) ++at;
        }
        // operator[] inserts an empty entry for a missing name, but with non-empty credentials a
        // comparison here then fails and the function returns. Past this point values holds just
        // what the header sent.
        if (values["oauth_consumer_key"] != consumerKey || values["oauth_token"] != twitterToken ||
            values["oauth_signature_method"] != "HMAC-SHA1")
            return false;
        services::OAuth1Signature::Params params;
        // The signature covers the other header values, nonce and timestamp included, so it is
        // left out itself. Form fields and the query take no part, so a client that signs those
        // too gets another result.
        for (const auto& [k, v] : values)
            if (k != "oauth_signature") params.emplace_back(k, v);
        const auto expected = services::OAuth1Signature::sign(
            services::OAuth1Signature::baseString(method, url, params), consumerSecret, twitterTokenSecret);
        // values is already decoded, so a base64 signature sent with %2B, %2F or %3D is compared
        // in its plain form.
        return expected == values["oauth_signature"];
    }

    void note(const httplib::Request& req, bool signatureOk) {
        server.record(req);
        Seen s;
        s.method = req.method;
        s.path = req.path;
        s.body = req.body;
        s.authorization = req.get_header_value("Authorization");
        s.signatureOk = signatureOk;
        for (const auto& [k, v] : req.params) s.fields[k] = v;
        // Replaces a query field of the same name. A 2048-byte part named clip.mp4 is kept as
        // clip.mp4|video/mp4|2048, without its content.
        for (const auto& [k, f] : req.files)
            s.fields[k] = f.filename.empty()
                              ? f.content
                              : f.filename + "|" + f.content_type + "|" + std::to_string(f.content.size());
        seen_.add(std::move(s));
    }

    RequestRecords<Seen> seen_;
};

}  // namespace zbtest
