/*
 * Builds a signed report address for a finished upload and posts the upload's answer to it. The
 * reporting method first asks for the address, which needs both the salt and a host. The address
 * takes its values from the apps grid's push parameters and carries a hash over them, so the query
 * and the hash must be built from the same set.
 */
#include "Classes/sharing/youtube/KxYouTubeVideoGaeReporter.h"

#include <cstdio>

#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"

namespace {

std::string deviceWord() { return foundation::DeviceProfile::current().isTablet() ? "iPad" : "iPhone"; }

// Strings are returned as they stand, because dump() would put quotes around them; a number 7
// becomes "7". A missing key and a null both give empty text.
std::string value(const nlohmann::json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return {};
    return it->dump();
}

}  // namespace

// The parts are joined without separators, so their order is part of the signature: moving one
// changes the hash. "yv" is sent but not signed.
std::string KxYouTubeVideoGaeReporter::signature(const std::string& device, const nlohmann::json& params,
                                                 const std::string& watchUrl, const std::string& salt) {
    const std::string addOns;
    const std::string input = "YouTube" + device + value(params, "appname") + watchUrl + value(params, "uid") +
                              value(params, "lc") + value(params, "v") + value(params, "model") + addOns + salt;
    return KxURLUtils::sha1StringWithString(input);
}

std::optional<std::string> KxYouTubeVideoGaeReporter::reportUrl(const std::string& watchUrl) {
    auto salt = KxYouTubeEndpoints::reportSalt();
    auto host = KxHttpProxyHelper::primaryHost();
    if (!salt || !host) return std::nullopt;
    const nlohmann::json push = KxAppsGrid::sharedAppsGrid().genericPushParameters();
    const std::string device = deviceWord();
    // The signature reads from push, not from this object, because "appname" is signed but not
    // sent as a parameter.
    nlohmann::json params = {{"videoUrl", watchUrl},
                             {"uid", value(push, "uid")},
                             {"lc", value(push, "lc")},
                             {"yv", "3"},
                             {"v", value(push, "v")},
                             {"model", value(push, "model")},
                             {"addOns", ""},
                             {"sig", signature(device, push, watchUrl, *salt)}};
    char path[512];
    std::snprintf(path, sizeof path, kPathFormat, "YouTube", device.c_str(), KxAppsGridItem::getAppURLScheme().c_str());
    return KxURLUtils::urlStringWithParameters("http://" + *host + path, params);
}

void KxYouTubeVideoGaeReporter::reportSuccessfulUploadToGae(const std::string& watchUrl,
                                                            const std::string& responseBody) {
    // An absent address ends the report with a log line, before a request is made.
    auto url = reportUrl(watchUrl);
    if (!url) {
        foundation::Log::write("YouTube upload not reported: no report salt or REST host is configured.");
        return;
    }
    auto request = KxAsyncHttpRequest::initWithURL(*url, "POST", true);
    request->setIsContentTypeJSON(false);
    request->setCallbackSelector([](KxAsyncHttpRequest&) {});
    request->sendRequestWithBody(responseBody);
}
