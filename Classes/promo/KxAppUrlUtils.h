#pragma once

// The app's own in-app links: URLs whose host names an action. Host "info"
// opens the info screen, on the item named by the path's first component
// when there is one ("<scheme>://info/web"). A link must carry the app's own
// scheme (its id): any other scheme is no app link. Class operations only.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

class KxAboutViewControllerDelegate;

class KxAppUrlUtils {
public:
    static constexpr const char* kInfoHost = "info";

    // The app's own scheme and the host "info".
    static bool isValidAppUrl(const std::string& url);
    // The host, lower-cased; none without one.
    static std::optional<std::string> hostOf(const std::string& url);
    // The path's first component, none when there is none.
    static std::optional<std::string> itemIdOf(const std::string& url);
    // For an info link: runs `onWillOpen`, then opens the info screen over
    // `parent` (animated only without an item) and answers true. Anything
    // else: false, nothing happens.
    static bool openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                           const std::function<void()>& onWillOpen);
    // The same with the info screen's delegate other than the parent.
    static bool openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                           const std::function<void()>& onWillOpen,
                           std::weak_ptr<KxAboutViewControllerDelegate> delegate);
};
