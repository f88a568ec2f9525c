/*
 * Sends a video with its account credentials as a form post and turns the host's JSON answer into
 * an address or an error. uploadVideo hands readAnswer to the form helper before the upload
 * starts, so the answer is read there and reaches the caller through the feedback.
 */
#include "Classes/sharing/twitter/KxTwitvidVideoPostHelper.h"

#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"
#include "platform/foundation/JsonNumber.h"

namespace {

// The integer value of a number or of a text's leading digits; 0 otherwise
// (a fraction or a value out of range included).
long integerValue(const nlohmann::json& value) {
    return foundation::JsonNumber::integerOrText<long>(value).value_or(0);
}

}  // namespace

std::variant<std::string, foundation::Error> KxTwitvidVideoPostHelper::readAnswer(const std::string& text) {
    // Text that yields no JSON object is treated as an empty one, so it falls through to the error
    // at the end with code 0 and an empty description.
    const auto parsed = KxJSONArrayExt::getDictionaryFromJSONStr(text);
    const nlohmann::json answer = parsed && parsed->is_object() ? *parsed : nlohmann::json::object();
    const auto rsp = KxJSONArrayExt::getDictionaryFromJSONDict(answer, "rsp").value_or(nlohmann::json::object());
    if (KxJSONArrayExt::getStringFromJSONDict(rsp, "stat") == std::optional<std::string>("ok")) {
        auto media = KxJSONArrayExt::getStringFromJSONDict(rsp, "media_url");
        if (media && !media->empty()) return *media;
        // "ok" without an address leaves nothing to tweet.
        return foundation::Error{kErrorDomain, 0, "The video host gave no address for the video."};
    }
    // For {"rsp":{"stat":"fail","err":{"code":"12","msg":"Busy"}}} the error has code 12 and
    // description "Busy"; the code may be a number or text.
    const auto err = KxJSONArrayExt::getDictionaryFromJSONDict(rsp, "err").value_or(nlohmann::json::object());
    auto code = err.find("code");
    return foundation::Error{kErrorDomain, code == err.end() ? 0 : integerValue(*code),
                             KxJSONArrayExt::getStringFromJSONDict(err, "msg").value_or("")};
}

void KxTwitvidVideoPostHelper::uploadVideo(const std::string& path, const std::string& title,
                                           const std::string& description, const KxTwitterOAuthData& oAuthData,
                                           KxTaskFeedbackPtr feedback) {
    auto request = beginFormPost(KxSocialAccountEndpoints::vazodUploadBaseURL(), kPath, feedback, &readAnswer);
    // Without a request there is no form to fill, so nothing is uploaded.
    if (!request) return;
    request->setPostValue(oAuthData.echo().value_or(""), "x_verify_credentials_authorization");
    request->setPostValue(oAuthData.verifyUrl(), "x_auth_service_provider");
    request->setPostValue(title, "message");
    request->setPostValue("json", "format");
    request->setPostValue(description, "description");
    // The upload starts last, once the form holds all its fields.
    startUpload(path, "media", kTimeout, kRetries);
}
