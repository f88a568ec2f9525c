#pragma once

// Runs one Facebook post over the session manager's session: a link or text
// ("me/feed"), a photo ("me/photos") or a video ("me/videos"), and reports
// its progress (below completion at most once per 0.1 s) and its outcome to
// the delegate of its kind. The helper stays alive until its completion has
// ended. The site's page address of a new video is "<site>/photo.php?v=<id>"
// with the site from "/facebook/siteBaseURL". Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/facebook/KxFacebookSdkPostHelperDelegates.h"
#include "platform/services/SocialClient.h"

class KxFacebookSdkSessionManager;

class KxFacebookSdkPostHelper : public std::enable_shared_from_this<KxFacebookSdkPostHelper> {
public:
    static constexpr const char* kSiteBaseURL = "/facebook/siteBaseURL";
    static constexpr double kProgressInterval = 0.1;
    static constexpr const char* kUnknownDomain = "UNKNOWN";
    static constexpr const char* kUnreadableFileDomain = "The file cannot be read.";

    explicit KxFacebookSdkPostHelper(std::shared_ptr<KxFacebookSdkSessionManager> sessionManager);

    void postText(const std::optional<std::string>& message, const std::optional<std::string>& link,
                  const std::optional<std::string>& linkName, const std::optional<std::string>& linkDescription,
                  const std::optional<std::string>& linkPictureUrl,
                  std::weak_ptr<KxFacebookSdkPostHelperTextDelegate> delegate);
    void postImage(const std::string& path, const std::optional<std::string>& message,
                   std::weak_ptr<KxFacebookSdkPostHelperImageDelegate> delegate);
    void postVideo(const std::string& path, const std::optional<std::string>& title,
                   const std::optional<std::string>& description,
                   std::weak_ptr<KxFacebookSdkPostHelperVideoDelegate> delegate);
    void cancelPosting();

    // The client's upload progress.
    void uploadProgress(std::int64_t bytesSent, std::int64_t totalWritten, std::int64_t totalExpected);
    bool isPosting() const { return requestConnection_ != nullptr; }

    // The parameters of a text post (what postText sends).
    static std::map<std::string, std::string> textParameters(
        const std::optional<std::string>& message, const std::optional<std::string>& link,
        const std::optional<std::string>& linkName, const std::optional<std::string>& linkDescription,
        const std::optional<std::string>& linkPictureUrl);

private:
    enum class Kind { Text, Image, Video };
    void start(Kind kind, const std::string& path, const std::map<std::string, std::string>& params,
               std::map<std::string, services::GraphRequestConnection::DataPart> data);
    void completed(Kind kind, const nlohmann::json& result, const foundation::OptError& error);
    // Reports a failure on the next turn (as a post's failure would come).
    void failLater(Kind kind, const foundation::Error& error);

    std::shared_ptr<KxFacebookSdkSessionManager> facebookSdkSessionManager_;
    std::shared_ptr<services::GraphRequestConnection> requestConnection_;
    std::weak_ptr<KxFacebookSdkPostHelperTextDelegate> textPostDelegate_;
    std::weak_ptr<KxFacebookSdkPostHelperImageDelegate> imagePostDelegate_;
    std::weak_ptr<KxFacebookSdkPostHelperVideoDelegate> videoPostDelegate_;
    double lastTimeProgressUpdated_ = 0;
    bool progressReported_ = false;
};
