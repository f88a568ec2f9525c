#pragma once

// Tells the app's REST server of a finished upload to the video host: a POST
// to "/rest/fluffkins/v1/video/register-upload/YouTube/<iPad|iPhone>/<app
// id>/" with the standard parameters, "yv" 3, an empty "addOns" and a SHA-1
// "sig" over the values and the configured salt; the body is the host's
// upload answer. Its own outcome is ignored. Without a salt or a REST host
// nothing is sent. Main thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class KxAsyncHttpRequest;

class KxYouTubeVideoGaeReporter {
public:
    static constexpr const char* kPathFormat = "/rest/fluffkins/v1/video/register-upload/%s/%s/%s/";

    virtual ~KxYouTubeVideoGaeReporter() = default;
    virtual void reportSuccessfulUploadToGae(const std::string& watchUrl, const std::string& responseBody);
    void asyncGaeRequestFinished(KxAsyncHttpRequest& request) {}

    // The signature over the values (params: appname, uid, lc, v, model).
    static std::string signature(const std::string& device, const nlohmann::json& params, const std::string& watchUrl,
                                 const std::string& salt);
    // The report's address, none without a salt or REST host.
    static std::optional<std::string> reportUrl(const std::string& watchUrl);
};
