/*
 * Forwards presenting and dismissing to the base class, and answers the two orientation questions
 * in the same order: the application's delegate first, then the static defaults when there is no
 * delegate or it returns an empty optional. One question is a yes or no for a single orientation,
 * the other a bit mask, so the two defaults must name the same orientations.
 */
#include "KxMarketing/UI/KxViewController.h"

#include "platform/foundation/DeviceProfile.h"

void KxViewController::presentCompatibleViewController(std::shared_ptr<ui::ViewController> vc, bool animated,
                                                       std::function<void()> completion) {
    presentViewController(std::move(vc), animated, std::move(completion));
}

void KxViewController::dismissCompatibleViewControllerAnimated(bool animated, std::function<void()> completion) {
    dismissViewController(animated, std::move(completion));
}

bool KxViewController::defaultShouldAutorotate(ui::InterfaceOrientation o) {
    if (foundation::DeviceProfile::current().isTablet())
        return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
    return o == ui::InterfaceOrientation::Portrait;
}

unsigned KxViewController::defaultSupportedInterfaceOrientations() {
    if (foundation::DeviceProfile::current().isTablet())
        return ui::orientation::kPortrait | ui::orientation::kPortraitUpsideDown;
    return ui::orientation::kPortrait;
}

bool KxViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    // The test is on the optional and not on the value inside it, so a delegate's false is final
    // and does not fall through to the default.
    if (auto d = ui::Application::shared().delegate())
        if (auto answer = d->shouldAutorotateToInterfaceOrientation(o)) return *answer;
    return defaultShouldAutorotate(o);
}

unsigned KxViewController::supportedInterfaceOrientations() const {
    if (auto d = ui::Application::shared().delegate()) {
        ui::Window* w = nullptr;
        // The view is asked for only once it is loaded; until then the delegate gets a null
        // window. The cast lets this const method call view().
        if (isViewLoaded()) w = const_cast<KxViewController*>(this)->view()->window();
        if (auto mask = d->supportedInterfaceOrientationsForWindow(w)) return *mask;
    }
    return defaultSupportedInterfaceOrientations();
}
