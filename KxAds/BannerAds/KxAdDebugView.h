#pragma once

// The developer's ad overlay: a see-through strip over the top of the key
// window that keeps the last 30 ad events with their time, and an info
// button that first shows the log and then opens a small settings screen
// whose pickers narrow the banner, interstitial or video-clip provider
// lists to one provider (kept in the user defaults). The banner view, the
// interstitial controller and the premium ad write to it through
// logEvent(); it exists only while the ad layer's debug switches are on,
// and while they are off logEvent() formats nothing.
//
// Main thread only. The shared overlay lives in the app context.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

// A log line's format: a text fixed when the program is built, in which each
// "{}" takes the next argument. A text made at run time (a grid value, an
// ad network's answer) can only be an argument, never the format; a format
// whose "{}" count differs from the argument count does not compile.
template <class... Args>
class KxAdLogFormat {
public:
    template <std::size_t N>
    consteval KxAdLogFormat(const char (&text)[N]) : text_(text) {
        std::size_t holes = 0;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (text[i] == '{' && text[i + 1] == '}') ++holes;
        if (holes != sizeof...(Args)) throw "the format's {} count differs from its argument count";
    }
    const char* text() const { return text_; }

private:
    const char* text_;
};

class KxAdDebugView : public ui::View, public foundation::RunLoopTarget {
public:
    using Ptr = std::shared_ptr<KxAdDebugView>;

    static constexpr std::size_t kMaxLines = 30;
    static constexpr const char* kBannerSelectionKey = "devel_ad_provider_selection_key";
    static constexpr const char* kInterstitialSelectionKey = "devel_interstitial_ad_provider_selection_key";
    static constexpr const char* kAdRewardsSelectionKey = "devel_rewards_ad_provider_selection_key";
    static constexpr const char* kAllProviders = "All";
    static constexpr const char* kAdRewardsReloadNotification = "kx_ad_rewards_devel_reload";
    static constexpr double kPhoneTopOffset = 70;
    static constexpr double kTabletTopOffset = 110;
    static constexpr double kPhoneHeight = 120;
    static constexpr double kTabletHeight = 160;
    static constexpr double kInfoButtonSide = 22;

    // What closing the settings does beyond the banner view, which lives in
    // this library: the interstitial controller and the premium ad are
    // above it. The app installs one in its context; without one those two
    // actions do nothing.
    class Actions {
    public:
        virtual ~Actions() = default;
        // The shared interstitial controller takes `providers` and loads.
        virtual void reloadInterstitials(const std::vector<std::string>& providers) = 0;
        virtual void disablePremiumAds() = 0;
    };

    // --- class operations ---
    // KxAdManager::isDebugMode() or KxAdManager::isDebugViewEnabled().
    static bool isDebugEnabled();
    // Null while not enabled; else the shared overlay, made on first use and
    // put on (or brought to the front of) the key window.
    static Ptr sharedView();
    static void setDebugTopOffset(double offset);
    static void setDebugTextColor(ui::Color color);

    static std::vector<std::string> getAllDevelBannerAdProviders();
    static std::vector<std::string> getAllDevelInterstitialAdProviders();
    static std::vector<std::string> getAllAdRewardsProviders();
    // The whole list while the kind's stored choice is missing or "All",
    // else the stored name alone.
    static std::vector<std::string> getDevelBannerAdProviders();
    static std::vector<std::string> getDevelInterstitialAdProviders();
    static std::vector<std::string> getDevelAdRewardsProviders();
    static void setAllAdRewardsProviders(std::optional<std::vector<std::string>> providers);

    // One log line: nothing at all (not even the formatting) unless enabled.
    template <class... Args>
    static void logEvent(std::type_identity_t<KxAdLogFormat<Args...>> format, const Args&... args) {
        if (!isDebugEnabled()) return;
        log(format.text(), {argumentText(args)...});
    }
    // The format with each "{}" replaced by the next argument.
    static std::string formatLine(const char* format, const std::vector<std::string>& args);

    KxAdDebugView();
    ~KxAdDebugView() override;

    // --- instance operations ---
    void openSettings();
    void closeSettings(bool hide);
    void updateDebugOrientation();
    void setLogText(const std::string& line);
    bool pointInside(ui::Point p, const ui::Event* event) const override;

    // --- fields ---
    bool isDebugLogEnabled() const { return isDebugLogEnabled_; }
    bool reloadBannerWhenClosed() const { return reloadBannerWhenClosed_; }
    void setReloadBannerWhenClosed(bool on) { reloadBannerWhenClosed_ = on; }
    bool reloadInterstitialWhenClosed() const { return reloadInterstitialWhenClosed_; }
    void setReloadInterstitialWhenClosed(bool on) { reloadInterstitialWhenClosed_ = on; }
    bool reloadAdRewardWhenClosed() const { return reloadAdRewardWhenClosed_; }
    void setReloadAdRewardWhenClosed(bool on) { reloadAdRewardWhenClosed_ = on; }
    ui::TextView* logTextView() const { return logTextView_.get(); }
    ui::Button* settButton() const { return settButton_.get(); }
    const std::vector<std::string>& textLines() const { return textLines_; }
    const std::shared_ptr<ui::NavigationController>& navCont() const { return navCont_; }
    const std::optional<std::vector<std::string>>& allAdRewardsProviders() const { return allAdRewardsProviders_; }
    // Set by "Close & Hide All": nothing shows the overlay again this run.
    bool isHiddenForRun() const { return hiddenForRun_; }

private:
    // "HH:mm:ss: " and the formatted text, handed to the shared overlay.
    static void log(const char* format, const std::vector<std::string>& args);
    template <class T>
    static std::string argumentText(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? "YES" : "NO";
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(value));
        } else if constexpr (std::is_integral_v<T>) {
            return std::to_string(value);
        } else {
            static_assert(std::is_floating_point_v<T>, "a log argument is a text, a number or a bool");
            return decimalText(static_cast<double>(value));
        }
    }
    // One decimal.
    static std::string decimalText(double value);

    void setUp();
    void settingsButtonTapped();
    void place();

    bool isDebugLogEnabled_ = false;
    bool reloadBannerWhenClosed_ = false;
    bool reloadInterstitialWhenClosed_ = false;
    bool reloadAdRewardWhenClosed_ = false;
    std::shared_ptr<ui::TextView> logTextView_;
    std::shared_ptr<ui::Button> settButton_;
    std::vector<std::string> textLines_;
    std::shared_ptr<ui::NavigationController> navCont_;
    std::optional<std::vector<std::string>> allAdRewardsProviders_;
    bool hiddenForRun_ = false;
    foundation::ObserverToken orientationToken_;
};
