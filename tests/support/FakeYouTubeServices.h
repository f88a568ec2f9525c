/*
 * Plays a sign-in, token and video upload sequence on one local HTTP server and checks that the
 * steps fit together. The auth page stores the PKCE challenge, state and redirect; approval sends
 * back code with that state; the token endpoint compares the verifier with the stored challenge
 * and issues accessToken, which the channel, metadata and file requests must then carry. Handlers
 * share this state through mutex_. Set the script fields before the first request, and have
 * server.port final before configure(), which builds URLs from base().
 */
#pragma once

// The video host's services on a loopback cpp-httplib server, for tests and
// by hand (zibbo-fake-youtube): the OAuth pages ("/o/oauth2/auth" with an
// Allow and a Deny link, or a direct redirect with autoApprove) checking the
// PKCE challenge and state, the token endpoint (code with verifier, refresh),
// the channel list, the resumable upload (metadata, then PUT to the session
// "Location") and the REST upload report. Answers can be scripted; every
// request is recorded. Bearer tokens are checked against the one issued.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Config.h"
#include "platform/security/Digest.h"
#include "support/FakeServiceSupport.h"

namespace zbtest {

class FakeYouTubeServices {
public:
    struct Seen {
        std::string method, path, query, body, authorization;
        std::map<std::string, std::string> headers;
        std::map<std::string, std::string> params;
    };

    FakeYouTubeServices() {
        auto& s = server.server;
        s.Get("/o/oauth2/auth", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            // One sign-in is remembered at a time: a new auth request replaces these four values,
            // and a verifier made for the earlier challenge no longer matches.
            challenge_ = req.get_param_value("code_challenge");
            challengeMethod_ = req.get_param_value("code_challenge_method");
            state_ = req.get_param_value("state");
            redirect_ = req.get_param_value("redirect_uri");
            res.set_header("Set-Cookie", "SID=signed-in; Path=/");
            // redirect_ is expected to have no query of its own. State and code are joined
            // unescaped; with state s1 the default answer ends in ?state=s1&code=code-4/abc.
            if (autoApprove) return redirectTo(res, redirect_ + "?state=" + state_ + "&code=" + code);
            res.set_content(consentPage("Sign in - Example Accounts", "Zibbo wants to upload videos to your channel",
                                        "Signed in as example@example.com", "/o/oauth2/approve", "/o/oauth2/deny"),
                            "text/html");
        });
        s.Get("/o/oauth2/approve", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            redirectTo(res, redirect_ + "?state=" + state_ + "&code=" + code);
        });
        s.Get("/o/oauth2/deny", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            redirectTo(res, redirect_ + "?error=access_denied&state=" + state_);
        });
        s.Post("/o/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            const std::string grant = req.get_param_value("grant_type");
            nlohmann::json answer;
            // A scripted answer goes out with no check of the grant and leaves accessToken
            // unchanged, so a new token made up in it must also be set there for the later
            // requests to pass.
            if (tokenAnswer) {
                answer = *tokenAnswer;
            } else if (grant == "authorization_code" && req.get_param_value("code") == code &&
                       pkceMatches(req.get_param_value("code_verifier"))) {
                // Reached when code and verifier both match, which needs an earlier auth request
                // with method S256.
                answer = {{"access_token", accessToken}, {"refresh_token", refreshToken}, {"expires_in", 3600},
                          {"token_type", "Bearer"}};
            } else if (grant == "refresh_token" && req.get_param_value("refresh_token") == refreshToken) {
                // From here on the former token gets 401. This write is why the handlers read
                // accessToken under mutex_.
                accessToken = "access-renewed";
                answer = {{"access_token", accessToken}, {"refresh_token", "refresh-rotated"}, {"expires_in", 3600}};
            } else {
                // One answer covers a wrong code, a failed verifier, a wrong refresh token and an
                // unknown grant type.
                res.status = 400;
                answer = {{"error", "invalid_grant"}};
            }
            res.set_content(answer.dump(), "application/json");
        });
        s.Get("/youtube/v3/channels", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            if (req.get_header_value("Authorization") != "Bearer " + accessToken) {
                res.status = 401;
                return;
            }
            res.set_content(channelsAnswer, "application/json");
        });
        s.Post("/upload/youtube/v3/videos", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            if (req.get_header_value("Authorization") != "Bearer " + accessToken) {
                res.status = 401;
                return;
            }
            res.status = metadataStatus;
            // The header goes out for statuses 200 to 299 alone: with metadataStatus 403 a
            // scripted location is ignored.
            if (metadataStatus >= 200 && metadataStatus < 300 && location != "-")
                res.set_header("Location", location.empty() ? base() + "/upload/session/1" : location);
        });
        s.Put(R"(/upload/session/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            // Waiting before the lock leaves mutex_ free for other requests, and the PUT is
            // already in seen() while it is held.
            if (holdPut) gate.wait("put");
            std::lock_guard<std::mutex> lock(mutex_);
            if (req.get_header_value("Authorization") != "Bearer " + accessToken) {
                res.status = 401;
                return;
            }
            res.status = fileStatus;
            res.set_content(fileAnswer, "application/json");
        });
        // The pattern accepts any tail, and seen() finds these requests by their common prefix.
        // The handler checks no token and takes no lock, as it reads nothing that mutex_ guards.
        s.Post(R"(/rest/fluffkins/v1/video/register-upload/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content("{}", "application/json");
        });
    }

    // The server's threads stop before the records they write go.
    ~FakeYouTubeServices() { server.stop(); }

    void start() { server.start(); }
    void stop() { server.stop(); }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port); }

    // Points the app's configuration at these services.
    void configure(const std::string& redirect = "https://127.0.0.1:9/oauth2callback") {
        auto& c = foundation::Config::shared();
        for (const char* key : {"oauthBaseURL", "apiBaseURL", "uploadBaseURL", "watchBaseURL", "mobileBaseURL"})
            c.setValue(std::string("/youtube/") + key, base());
        // This is what the app is told; the redirects themselves go to the redirect_uri of the
        // auth request.
        c.setValue("/youtube/redirectURI", redirect);
        c.setValue("/youtube/phone/clientId", "000000000001.apps.example");
        c.setValue("/youtube/phone/clientSecret", "example-phone-secret-000");
        c.setValue("/youtube/tablet/clientId", "000000000002-tablet.apps.example");
        c.setValue("/youtube/tablet/clientSecret", "example-tablet-secret-00");
        c.setValue("/signing/uploadReport", salt);
        c.setValue("/rest/primaryHost", server.authority());
    }

    std::vector<Seen> seen() { return seen_.all(); }
    // The requests whose path begins with `prefix`.
    std::vector<Seen> seen(const std::string& prefix) { return seen_.withPathPrefix(prefix); }
    // Returns a copy taken under the lock, since a handler may be writing the member; it is empty
    // until an auth request has come.
    std::string challengeMethod() {
        std::lock_guard<std::mutex> lock(mutex_);
        return challengeMethod_;
    }
    std::string stateSent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

    // --- the script (set before the requests) ---
    bool autoApprove = false;
    bool holdPut = false;  // the PUT's answer waits for gate.open("put")
    std::string code = "code-4/abc";
    std::string accessToken = "access-1";
    std::string refreshToken = "refresh-1";
    std::optional<nlohmann::json> tokenAnswer;
    std::string channelsAnswer = R"({"items":[{"status":{"isLinked":true}}]})";
    int metadataStatus = 200;
    std::string location;  // empty: this server's session; "-": none
    int fileStatus = 200;
    std::string fileAnswer = R"({"id":"abc","snippet":{"thumbnails":{"default":{"url":"http://127.0.0.1/t.jpg"}}}})";
    std::string salt = "example0022";

    LoopbackServer server;
    Gate& gate = server.gate;

private:
    // Called with mutex_ held, as it reads the stored challenge.
    bool pkceMatches(const std::string& verifier) const {
        // Without a prior auth request challengeMethod_ is empty, so the exchange is refused here,
        // as it is for the plain method.
        if (challengeMethod_ != "S256" || verifier.empty()) return false;
        // S256 compares the URL-safe base64 of the raw digest, not of its hex text. d is a named
        // variable because the view below points into its bytes.
        auto d = security::sha256(verifier);
        return foundation::base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()),
                                        foundation::kBase64Url) ==
               challenge_;
    }
    void note(const httplib::Request& req) {
        server.record(req);
        Seen s;
        s.method = req.method;
        s.path = req.path;
        s.body = req.body;
        s.authorization = req.get_header_value("Authorization");
        // cpp-httplib compares header names without regard to case, but this map does not, so look
        // a name up as the client wrote it. A repeated header keeps its last value.
        for (const auto& [k, v] : req.headers) s.headers[k] = v;
        for (const auto& [k, v] : req.params) s.params[k] = v;
        seen_.add(std::move(s));
    }

    // Guards the four strings below, and accessToken while requests run; seen_ has its own lock.
    std::mutex mutex_;
    RequestRecords<Seen> seen_;
    std::string challenge_, challengeMethod_, state_, redirect_;
};

}  // namespace zbtest
