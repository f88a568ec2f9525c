#pragma once

// What the two "TW" video flows share: the authorizing stage (the video
// host's terms, the Twitter access request, a fresh OAuth Echo) and the
// publishing stage (the upload to the video host with the echo, then a
// tweet sheet with the message and the video's address). The two flows
// differ only in the account service and the tweet sheet they use. Main
// thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitterOAuthData.h"
#include "Classes/sharing/twitter/KxTwitvidVideoPostHelper.h"

class KxTwitvidVideoSharingFlowBase : public KxAbstractVideoSharingFlow {
public:
    bool isAvailable() const override { return accountAvailable(); }
    bool shouldAuthorize() const override { return true; }
    bool shouldShowAuthorizingView() const override { return true; }
    bool canCancelPublishing() const override { return true; }

    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    void continueAuthorizationAfterAgreementWithFeedback(KxTaskFeedbackPtr feedback);
    void continueAuthorizationAfterAccessGrantedWithFeedback(KxTaskFeedbackPtr feedback);
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    void continuePublishWithFeedback(KxTaskFeedbackPtr feedback, const std::string& videoUrl,
                                     std::shared_ptr<KxViewController> screen);
    void cancelPublishing() override;

    const std::optional<KxTwitterOAuthData>& twitterOAuthData() const { return twitterOAuthData_; }
    const std::shared_ptr<KxTwitvidVideoPostHelper>& postHelper() const { return postHelper_; }

protected:
    virtual bool accountAvailable() const = 0;
    virtual bool accountAccessGranted() = 0;
    virtual void requestAccountAccess(KxTaskFeedbackPtr feedback) = 0;
    virtual KxTwitterOAuthData makeOAuthData() = 0;
    virtual const char* accountErrorDomain() const = 0;
    virtual void postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                           std::function<void(bool sent)> completion) = 0;

    // The tweet on `sheet`, a new sheet controller kept alive until its completion.
    template <class SheetController>
    static void postTweetOnSheet(std::shared_ptr<SheetController> sheet, const std::string& status,
                                 const std::string& url, std::shared_ptr<KxViewController> screen,
                                 std::function<void(bool sent)> completion) {
        sheet->postStatus(status, url, std::move(screen), [sheet, completion](bool sent) {
            if (completion) completion(sent);
        });
    }

private:
    std::optional<KxTwitterOAuthData> twitterOAuthData_;
    std::shared_ptr<KxTwitvidVideoPostHelper> postHelper_;
};
