/*
 * Asks the Data API for the user's own channel and reduces the answer to one flag. testUserAccount
 * sends the session's access token as it is and does not renew it, so a caller needs a valid
 * session first. readAnswer judges the body alone and needs no request.
 */
#include "Classes/sharing/youtube/KxYouTubeUnlinkedAccountTester.h"

#include <nlohmann/json.hpp>

#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"
#include "Classes/sharing/youtube/KxYouTubeHttpCall.h"
#include "Classes/sharing/youtube/KxYouTubeSessionData.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"

// Follows items[0].status.isLinked. A missing or misshapen step, an empty list included, is a
// parse error and is not taken for "unlinked".
std::variant<bool, foundation::Error> KxYouTubeUnlinkedAccountTester::readAnswer(const std::string& body) {
    const foundation::Error parseError{kParseErrorDomain, kParseErrorCode, kParseErrorDomain};
    auto dict = KxJSONArrayExt::getDictionaryFromJSONStr(body);
    if (!dict || !dict->is_object()) return parseError;
    auto items = KxJSONArrayExt::getArrayFromJSONDict(*dict, "items");
    if (!items || !items->is_array() || items->empty()) return parseError;
    const nlohmann::json& first = (*items)[0];
    if (!first.is_object()) return parseError;
    auto status = KxJSONArrayExt::getDictionaryFromJSONDict(first, "status");
    if (!status || !status->is_object()) return parseError;
    auto it = status->find("isLinked");
    if (it == status->end()) return parseError;
    // The flag may come as a boolean, a number or text, and each is inverted because the result
    // means "unlinked": true, 1 and "true" all give false. Of texts only the exact "true" counts
    // as linked.
    if (it->is_boolean()) return !it->get<bool>();
    if (it->is_number()) return it->get<double>() == 0.0;
    if (it->is_string()) return it->get<std::string>() != "true";
    return parseError;
}

void KxYouTubeUnlinkedAccountTester::testUserAccount(KxTaskFeedbackPtr feedback) {
    if (feedback) feedback->onStart();
    auto base = KxYouTubeEndpoints::apiBaseURL();
    if (!base) {
        if (feedback) feedback->onError(KxYouTubeEndpoints::notConfigured());
        return;
    }
    const std::string url = *base + kChannelsPath;
    if (!KxYouTubeEndpoints::maySendSecretsTo(url)) {
        if (feedback) feedback->onError(KxYouTubeEndpoints::insecureAddress());
        return;
    }
    net::URLRequest request;
    request.url = url;
    request.headers.set("Authorization", "Bearer " + KxYouTubeSessionData::instance().accessToken().value_or(""));
    // The status is not consulted, so an error reply whose body has no items ends as the parse
    // error.
    KxYouTubeHttpCall::send(request, [feedback](int, const std::string& body, const foundation::OptError& error) {
        if (!feedback) return;
        if (error) return feedback->onError(*error);
        auto answer = readAnswer(body);
        if (auto* e = std::get_if<foundation::Error>(&answer)) return feedback->onError(*e);
        // The receiver must take out exactly a bool, as std::any does not convert.
        feedback->onFinish(std::any(std::get<bool>(answer)));
    });
}
