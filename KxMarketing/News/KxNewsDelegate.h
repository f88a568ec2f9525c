#pragma once

// What the news manager and the news screens ask of and tell the screen
// over which news is shown (the app's main screen). Held weakly. The
// operations with a responds...() probe are optional: the caller treats a
// probe answering true as "the delegate answers to it". Main thread.
#include <memory>
#include <optional>
#include <string>

class KxNewsItem;
class KxHTMLNewsViewController;

class KxNewsDelegate {
public:
    virtual ~KxNewsDelegate() = default;

    // A fresh news item arrived.
    virtual bool respondsToVandrelNewsUpdateWithNewsItem() const { return false; }
    virtual void VandrelNewsUpdateWithNewsItem(const std::shared_ptr<KxNewsItem>& item) {}
    // The news screen closed.
    virtual bool respondsToVandrelNewsDidClose() const { return false; }
    virtual void VandrelNewsDidClose() {}
    // A news screen finished loading and no news was shown in this run yet.
    virtual void VandrelNewsNewSplashScreenReady() {}
    // A reward bubble from a push is pending.
    virtual bool didReceivePushNotification() { return false; }
    // The run started from a social-network login return.
    virtual bool isSingleSignOnStart() { return false; }
    // The delegate shows the in-app news alert itself and answers with
    // KxNews::newsAlertDidDismissWithButtonIndex (0 cancel, 1 confirm).
    virtual bool respondsToVandrelNewsDisplayAlert() const { return false; }
    virtual void VandrelNewsDisplayAlertWithText(const std::string& text, const std::string& cancelButton,
                                                 const std::string& confirmButton) {}
    // false vetoes the item; none: the delegate does not answer.
    virtual std::optional<bool> canOpenKxNewsItem(const std::shared_ptr<KxNewsItem>& item) { return std::nullopt; }
    // true: the delegate handled the item's action; none: does not answer.
    virtual std::optional<bool> handleKxNewsItemAction(const std::shared_ptr<KxNewsItem>& item) { return std::nullopt; }
    // A news screen refused to open a link itself (external links are off).
    virtual void appNewsDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& screen) {}
    virtual void didCloseNewsAlert() {}
    // A link of the app's own scheme in a news page; none: does not answer,
    // else whether the delegate handled it.
    virtual std::optional<bool> openNewsLinkInApp(const std::string& url) { return std::nullopt; }
};
