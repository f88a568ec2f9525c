/*
 * Sends a video as a form and turns the answer text into a page URL or an error. postVideo()
 * passes readAnswer() along when it begins the form, then sets the fields, and starts the upload
 * last.
 */
#include "Classes/sharing/facebook/KxFacebookVideoPostHelper.h"

#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"

std::variant<std::string, foundation::Error> KxFacebookVideoPostHelper::readAnswer(const std::string& text) {
    const auto parsed = KxJSONArrayExt::getDictionaryFromJSONStr(text);
    // Text that is not a JSON object becomes an empty object, which falls through every test to
    // the unknown error.
    const nlohmann::json answer = parsed && parsed->is_object() ? *parsed : nlohmann::json::object();
    // Errors are looked for before the id, so an answer holding both counts as failed.
    if (auto msg = KxJSONArrayExt::getStringFromJSONDict(answer, "error_msg")) return foundation::Error{*msg, 1, *msg};
    if (auto error = KxJSONArrayExt::getDictionaryFromJSONDict(answer, "error"))
        if (auto msg = KxJSONArrayExt::getStringFromJSONDict(*error, "message"))
            return foundation::Error{*msg, 1, *msg};
    auto id = answer.find("id");
    std::string idText;
    // The id may be text or an integer: "123" and 123 both end in "photo.php?v=123". Other types
    // leave it empty.
    if (id != answer.end() && id->is_string()) idText = id->get<std::string>();
    else if (id != answer.end() && id->is_number_integer()) idText = std::to_string(id->get<long long>());
    if (!idText.empty()) return KxSocialAccountEndpoints::facebookSiteURL() + "photo.php?v=" + idText;
    return foundation::Error{kUnknownDomain, 1, kUnknownDomain};
}

void KxFacebookVideoPostHelper::postVideo(const std::string& path, const std::string& title,
                                          const std::string& description, const std::string& accessToken,
                                          KxTaskFeedbackPtr feedback) {
    auto request = beginFormPost(KxSocialAccountEndpoints::graphVideoBaseURL(), kPath, feedback, &readAnswer);
    // Without a request, no field is set and no upload starts.
    if (!request) return;
    request->setPostValue(title, "title");
    request->setPostValue(description, "description");
    request->setPostValue(accessToken, "access_token");
    startUpload(path, "source", kTimeout, kRetries);
}
