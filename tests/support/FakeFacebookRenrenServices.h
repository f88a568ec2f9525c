/*
 * Plays two sites' login, permission, post and video upload endpoints on one local HTTP server
 * whose answers come from public fields. A login page request leaves its state and redirect in
 * members under mutex_, and the answer to that login is built from them. The constructor registers
 * the handlers; each records its request through note(), may wait at the gate, then locks mutex_
 * and answers. Set the script fields before the first request and have server.port in place before
 * configure(), whose URLs come from base().
 */
#pragma once

// Facebook's Graph and Renren's services on one loopback cpp-httplib server,
// for tests and by hand (zibbo-fake-facebook-renren).
// Facebook: the login dialog "/dialog/oauth" (a page with Allow and Deny
// links, or a direct answer with autoApprove; the answer goes to the
// redirect "fb<app id>://authorize" with the state), "me/permissions", and
// the posts "me/feed", "me/photos", "me/videos" checking "access_token".
// Renren: the mobile login page "/mlogin/auth/auth" (Allow/Deny links or
// autoApprove), "/api/video/getUrl" and "/api/video/save" checking the
// signature, and the upload address "/rr/upload". Answers can be scripted;
// every request is recorded.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "platform/foundation/Config.h"
#include "platform/security/Digest.h"
#include "support/FakeServiceSupport.h"

namespace zbtest {

class FakeFacebookRenrenServices {
public:
    struct Seen {
        std::string method, path, body;
        std::map<std::string, std::string> params;  // query and form fields
        std::map<std::string, std::string> files;   // multipart part -> content
        std::map<std::string, std::string> fileNames;
        std::map<std::string, std::string> contentTypes;
    };

    FakeFacebookRenrenServices() {
        auto& s = server.server;
        // --- Facebook ---
        s.Get("/dialog/oauth", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            fbState_ = req.get_param_value("state");
            fbRedirect_ = req.get_param_value("redirect_uri");
            // The Locked variant is needed here: facebookReturn() would lock mutex_ a second time
            // on this thread, which std::mutex does not allow.
            if (autoApprove) return redirectTo(res, facebookReturnLocked());
            res.set_content(page("Log in to Facebook", "/dialog/allow", "/dialog/deny"), "text/html");
        });
        s.Get("/me/permissions", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            // The wait stands before the lock. Made under mutex_, it would block the other
            // handlers and facebookState() until the gate opens.
            if (holdPermissions) gate.wait("permissions");
            std::lock_guard<std::mutex> lock(mutex_);
            if (req.get_param_value("access_token") != fbToken) return refuse(res);
            res.set_content(permissionsAnswer, "application/json");
        });
        for (const char* path : {"/me/feed", "/me/photos", "/me/videos"}) {
            s.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
                note(req);
                if (holdPost) gate.wait("post");
                std::lock_guard<std::mutex> lock(mutex_);
                // cpp-httplib keeps multipart parts apart from query and urlencoded fields, so the
                // token is looked for among the parts first. With neither present the value is
                // empty and is compared like a wrong token.
                auto token = req.has_file("access_token") ? req.get_file_value("access_token").content
                                                          : req.get_param_value("access_token");
                if (token != fbToken) return refuse(res);
                res.set_content(postAnswer, "application/json");
            });
        }
        // --- Renren ---
        s.Get("/mlogin/auth/auth", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            // Kept for /mlogin/allow and /mlogin/deny, whose links carry no parameters; the login
            // page must therefore be requested before either.
            rrState_ = req.get_param_value("state");
            rrRedirect_ = req.get_param_value("redirect_uri");
            rrCancel_ = req.get_param_value("cancel_url");
            res.set_header("Set-Cookie", "t=signed-in; Path=/");
            if (autoApprove) return redirectTo(res, renrenSuccessLocked());
            res.set_content(page("Renren login", "/mlogin/allow", "/mlogin/deny"), "text/html");
        });
        s.Get("/mlogin/allow", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            redirectTo(res, renrenSuccessLocked());
        });
        s.Get("/mlogin/deny", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            redirectTo(res, rrCancel_);
        });
        s.Post("/api/video/getUrl", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            // A wrong token or signature is reported in the JSON body; renrenError() leaves the
            // HTTP status alone, and getUrlStatus is not applied.
            if (!signedWithToken(req)) return renrenError(res);
            res.status = getUrlStatus;
            res.set_content(getUrlAnswer.empty() ? nlohmann::json{{"url", base() + "/rr/upload"}, {"item_code", "item-7"}}.dump()
                                                 : getUrlAnswer,
                            "application/json");
        });
        s.Post("/rr/upload", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            // The request is already recorded at this point, so a test can find it in seen() while
            // the answer is held. The upload itself has no signature check.
            if (holdUpload) gate.wait("upload");
            std::lock_guard<std::mutex> lock(mutex_);
            res.set_content(uploadAnswer, "application/json");
        });
        s.Post("/api/video/save", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!signedWithToken(req)) return renrenError(res);
            res.set_content(saveAnswer, saveContentType);
        });
    }

    // The handlers use mutex_ and seen_ through this, and members declared after server are
    // destroyed before it, so the server has to be stopped first.
    ~FakeFacebookRenrenServices() { server.stop(); }

    void start() { server.start(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port); }

    // Points the app's configuration at these services.
    void configure() {
        // These values land in the shared configuration. FakeSocialAccountServices::configure()
        // sets /facebook/appId too, so with both in use the later call decides it.
        auto& c = foundation::Config::shared();
        c.setValue("/facebook/appId", appId);
        for (const char* key : {"dialogBaseURL", "graphBaseURL", "siteBaseURL"})
            c.setValue(std::string("/facebook/") + key, base());
        c.setValue("/renren/loginBaseURL", base());
        c.setValue("/renren/apiBaseURL", base());
        c.setValue("/renren/redirectBaseURL", redirectBase);
        c.setValue("/renren/clientId", renrenClientId);
        c.setValue("/renren/secret", renrenSecret);
    }

    // The launch URL a granted Facebook login comes back with.
    std::string facebookReturn() {
        std::lock_guard<std::mutex> lock(mutex_);
        return facebookReturnLocked();
    }
    std::string facebookState() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fbState_;
    }

    std::vector<Seen> seen() { return seen_.all(); }
    std::vector<Seen> seen(const std::string& path) { return seen_.withPath(path); }

    // The signature Renren expects over `params` (without "sig").
    std::string signatureOf(std::map<std::string, std::string> params) const {
        // params is a copy, so the caller's map keeps its sig. The signature cannot cover itself,
        // hence the removal.
        params.erase("sig");
        std::string text;
        // std::map walks the names in sorted order, so the order in which the client sent them
        // does not matter. With a=1 and b=2 the text is a=1b=2, without separators, and the secret
        // follows it.
        for (const auto& [k, v] : params) {
            // The value's first 50 characters (UTF-8).
            size_t at = 0, n = 0;
            while (at < v.size() && n < 50) {
                // at counts bytes and n counts characters: after a lead byte the inner loop skips
                // the continuation bytes, those of the form 10xxxxxx. Sixty two-byte characters
                // make 120 bytes and are cut at at = 100, n = 50, so valid text is not split
                // inside a character.
                ++at;
                while (at < v.size() && (static_cast<unsigned char>(v[at]) & 0xC0) == 0x80) ++at;
                ++n;
            }
            text += k + "=" + v.substr(0, at);
        }
        return security::md5Hex(text + renrenSecret);
    }

    // --- the script (set before the requests) ---
    bool autoApprove = false;
    bool holdPermissions = false;  // "me/permissions" waits for gate.open("permissions")
    bool holdPost = false;         // the posts wait for gate.open("post")
    bool holdUpload = false;       // the Renren upload waits for gate.open("upload")
    std::string appId = "4242";
    std::string fbToken = "fb-token-1";
    std::string fbExpiresIn = "5183999";
    std::string grantedScopes = "publish_actions";
    std::string permissionsAnswer = R"({"data":[{"permission":"publish_actions","status":"granted"}]})";
    std::string postAnswer = R"({"id":"123"})";
    std::string redirectBase = "https://127.0.0.1:9";
    std::string renrenClientId = "0123456789abcdef0123456789abcdef";
    std::string renrenSecret = "fedcba9876543210fedcba9876543210";
    std::string rrToken = "rr-token-1";
    // 30 x 86400 x 1000 = 2592000000 is more than a signed 32-bit integer holds (2147483647), so
    // code that parses it needs a wider type.
    std::string rrExpiresIn = "2592000000";  // milliseconds: 30 days
    int getUrlStatus = 200;
    std::string getUrlAnswer;  // empty: this server's upload address and "item-7"
    std::string uploadAnswer = R"({"result":0})";
    std::string saveAnswer = R"({"result":1})";
    std::string saveContentType = "application/json";

    LoopbackServer server;
    Gate& gate = server.gate;

private:
    static std::string page(const std::string& title, const std::string& allow, const std::string& deny) {
        return consentPage(title, title, "Zibbo wants to share videos for you", allow, deny);
    }
    std::string facebookReturnLocked() const {
        const std::string redirect = fbRedirect_.empty() ? "fb" + appId + "://authorize" : fbRedirect_;
        return redirect + "#access_token=" + fbToken + "&expires_in=" + fbExpiresIn +
               "&granted_scopes=" + grantedScopes + "&state=" + fbState_;
    }
    // The caller holds mutex_. Unlike the Facebook return, the answer is a query after ?, and
    // rrRedirect_ is expected to have no query yet.
    std::string renrenSuccessLocked() const {
        return rrRedirect_ + "?access_token=" + rrToken + "&expires_in=" + rrExpiresIn + "&state=" + rrState_;
    }
    static void refuse(httplib::Response& res) {
        res.status = 400;
        res.set_content(R"({"error":{"message":"Invalid OAuth access token.","code":190}})", "application/json");
    }
    // Reads query and urlencoded fields, as multipart parts are not in req.params. A missing name
    // yields an empty string through operator[]; the empty sig this may insert does not alter the
    // result, as signatureOf() drops sig from its own copy.
    bool signedWithToken(const httplib::Request& req) const {
        std::map<std::string, std::string> params;
        for (const auto& [k, v] : req.params) params[k] = v;
        return params["access_token"] == rrToken && params["sig"] == signatureOf(params);
    }
    static void renrenError(httplib::Response& res) {
        res.set_content(R"({"error_code":1,"error_msg":"bad signature or token","code":104})", "application/json");
    }
    void note(const httplib::Request& req) {
        server.record(req);
        Seen s;
        s.method = req.method;
        s.path = req.path;
        s.body = req.body;
        for (const auto& [k, v] : req.params) s.params[k] = v;
        for (const auto& [k, f] : req.files) {
            if (f.filename.empty()) {
                s.params[k] = f.content;
            } else {
                s.files[k] = f.content;
                s.fileNames[k] = f.filename;
                s.contentTypes[k] = f.content_type;
            }
        }
        seen_.add(std::move(s));
    }

    // Guards the login strings below, which handlers on different server threads write and read.
    // seen_ locks itself.
    std::mutex mutex_;
    RequestRecords<Seen> seen_;
    std::string fbState_, fbRedirect_, rrState_, rrRedirect_, rrCancel_;
};

}  // namespace zbtest
