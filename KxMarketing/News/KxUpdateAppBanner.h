#pragma once

// The "New Update Available" banner: slides down from the top edge of a
// screen when the grid carries an update link, opens the link on a touch and
// closes by itself after 10 s. At most one per run; the single banner of the
// process and the shown-this-run flag live in the app context. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class KxUpdateAppBanner : public ui::Control, public foundation::RunLoopTarget {
public:
    using Ptr = std::shared_ptr<KxUpdateAppBanner>;
    using Text = std::optional<std::string>;
    // Makes the icon from the grid's update-icon value.
    using AppIconBlock = std::function<ui::ImagePtr(const Text& iconValue)>;
    using ConfirmBlock = std::function<void()>;

    static constexpr const char* kDefaultTitle = "New Update Available";
    static constexpr const char* kDefaultAction = "Update Now";
    static constexpr double kSlideDuration = 1.5;
    static constexpr double kLifetime = 10.0;
    static constexpr double kDefaultDelay = 3.0;

    // --- the process's banner ---
    static bool showUpdateBannerOnView(ui::View& view, bool shouldSwapViewSizes, double topOffset, double delay);
    static bool showUpdateBannerOnView(ui::View& view, bool shouldSwapViewSizes, double topOffset, double delay,
                                       const AppIconBlock& appIconBlock);
    static bool showUpdateBannerOnView(ui::View& view);
    static bool removeUpdateBanner();
    static void resetUpdateBannerShown();
    static Ptr getUpdateBannerView();
    static void setUpdateLinkOpenConfirmBlock(ConfirmBlock block);
    static void openUpdateLink();

    static Ptr initWithFrame(const ui::Rect& frame, const std::string& link, const Text& title = std::nullopt,
                             const Text& action = std::nullopt, ui::ImagePtr icon = nullptr);
    KxUpdateAppBanner(const ui::Rect& frame, std::string link);
    ~KxUpdateAppBanner() override;

    // The touch, and the close (by time, by removeUpdateBanner).
    void getIt();
    void close();

    const std::string& link() const { return link_; }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Label* actionLabel() const { return actionLabel_.get(); }
    ui::ImageView* iconView() const { return iconView_.get(); }
    ui::Button* touchButton() const { return touchButton_.get(); }

private:
    void build(const Text& title, const Text& action, ui::ImagePtr icon);

    std::string link_;
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::ImageView> buttonImage_;
    std::shared_ptr<ui::ImageView> arrow_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> actionLabel_;
    std::shared_ptr<ui::Button> touchButton_;
};
