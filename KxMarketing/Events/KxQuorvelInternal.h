#pragma once

// The library's internal side of its facade: the reports it raises for the
// app, and the driver that can run the library's whole start-up for an app
// that asks it to (KxQuorvel::initWithDelegate). This app runs its start-up
// itself; the driver serves apps that do not. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"

// What the driver asks of the app.
class KxQuorvelDelegate {
public:
    virtual ~KxQuorvelDelegate() = default;
    // The analytics key of the app; none: no analytics session.
    virtual std::optional<std::string> analyticsKey() const { return std::nullopt; }
    // Whether the grid page should show at start-up.
    virtual bool shouldShowGridAtStartup() const { return false; }
    // Shows the news item waiting to be shown, if any.
    virtual void showPendingNews() {}
    // A grid button image exists: the app may show its grid button now.
    virtual void gridButtonImageAvailable() {}
    // Presents the HTML grid page.
    virtual void showHTMLGrid() {}
};

class KxQuorvelInternal : public foundation::RunLoopTarget {
public:
    // The analytics event of a grid button press.
    static constexpr const char* kGridShowEvent = "GridShow";
    // Minimum seconds between two grid pages shown at start-up.
    static constexpr double kGridAtStartupInterval = 0.0;

    // The news-funnel report "grid_click" with {"promo_type": "grid"} and no
    // news item, sent at once; raised on every press of the grid button.
    static void reportGridClickEvent();

    // --- the driver ---
    // The driver of the app context, made on first use.
    static KxQuorvelInternal& sharedNetwork();
    // The grid's base path for this device family: "/rest/fluffkins/v2/iPad/"
    // or ".../iPhone/", with "-devel" before the last "/" in debug mode.
    static std::string gridBasePath(bool tablet, bool debug);

    // The first call runs the start-up; later calls re-read the cached grid
    // and refresh.
    void startWithDelegate(std::weak_ptr<KxQuorvelDelegate> delegate, bool debug);
    bool isStarted() const { return started_; }
    bool gridHasBeenLoaded() const { return gridHasBeenLoaded_; }
    bool shouldReloadGridFromFileIfNoRefresh() const { return shouldReloadGridFromFileIfNoRefresh_; }
    void setShouldReloadGridFromFileIfNoRefresh(bool v) { shouldReloadGridFromFileIfNoRefresh_ = v; }

    // The driver's own grid button: 60 x 60 points (120 x 120 on tablets)
    // with the grid's button image.
    std::shared_ptr<ui::Button> makeGridButton();
    // A press: "GridShow", "grid_click", then the delegate shows the grid, or
    // the alert "No internet connection" when offline.
    void gridButtonPressed();

    void applicationWillEnterForeground();
    void applicationDidEnterBackground();

private:
    void firstStart(bool debug);
    void refresh();

    std::weak_ptr<KxQuorvelDelegate> delegate_;
    bool started_ = false;
    bool gridHasBeenLoaded_ = false;
    bool shouldReloadGridFromFileIfNoRefresh_ = false;
    std::vector<foundation::ObserverToken> observers_;
};
