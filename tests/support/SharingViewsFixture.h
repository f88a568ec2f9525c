/*
 * Lets a test play the part of the sharing service while the real sharing screen runs. A scripted
 * flow reports only that authorizing or publishing has started and keeps the feedback object, so
 * the stage stays open until the test reports an outcome through it. The fixture needs startDevice
 * first, then open, since open presents on the root screen made there. Screen transitions advance
 * only as the main run loop is run.
 */
#pragma once

// The sharing screen in a window of a chosen device, presented from a plain
// root screen, with flows whose answers a test sets; snapshots go to
// $ZB_UI_SNAPSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/screen/KxSharingViewController.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/Snapshots.h"

namespace sharingviews {

// A video flow whose stage answers a test sets; its stage feedbacks are kept.
class ScriptedFlow : public KxAbstractVideoSharingFlow {
public:
    static constexpr const char* kClassName = "ScriptedFlow";
    explicit ScriptedFlow(const std::string& id, unsigned type = 1) : type(type) { setId(id); }
    const char* className() const override { return kClassName; }
    unsigned shareType() const override { return type; }
    bool shouldConvert() const override { return false; }
    bool shouldEditMessage() const override { return edits; }
    bool shouldAuthorize() const override { return authorizes; }
    bool shouldShowAuthorizingView() const override { return true; }
    bool canCancelAuthorization() const override { return true; }
    bool shouldSaveData() const override { return savesData; }
    bool canCancelPublishing() const override { return cancelsPublishing; }
    bool isAvailable() const override { return available; }
    bool shouldShowPublishingView() const override { return showsPublishing; }
    // Keeps the latest feedback only: a second call replaces the first. It must not be null, as
    // onStart is called on it at once.
    void authorizeWithFeedback(KxTaskFeedbackPtr f, std::shared_ptr<KxViewController>) override {
        authFeedback = std::move(f);
        authFeedback->onStart();
    }
    // Sends nothing to the kept feedback, so a test that expects a cancelled outcome has to report
    // it itself.
    void cancelAuthorizing() override {}
    // The count goes up before onStart, so code that reacts to the start already sees this attempt
    // counted.
    void publishWithFeedback(KxTaskFeedbackPtr f, std::shared_ptr<KxViewController>) override {
        ++publishes;
        pubFeedback = std::move(f);
        pubFeedback->onStart();
    }
    void cancelPublishing() override {}

    unsigned type;
    bool edits = false, authorizes = false, savesData = false, cancelsPublishing = true, available = true,
         showsPublishing = true;
    int publishes = 0;
    KxTaskFeedbackPtr authFeedback, pubFeedback;
};

inline std::shared_ptr<ScriptedFlow> flow(const std::string& id, unsigned type = 1) {
    return std::make_shared<ScriptedFlow>(id, type);
}

class SharingViewsTest : public testing::Test {
protected:
    // The loop runs for a second while window and controllers are still held, so that work left by
    // dismissed alerts finishes before they are released.
    void TearDown() override {
        for (auto& a : ui::AlertView::openAlerts()) a->dismissWithClickedButtonIndex(0, false);
        foundation::RunLoop::main().runFor(1.0);
        screen_.reset();
        root_.reset();
        window_.reset();
    }

    // The profile is selected before the window is made, and the named image cache is emptied so
    // that pictures loaded for an earlier device are not reused.
    void startDevice(const std::string& device) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        ui::Image::clearNamedCache();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        root_ = std::make_shared<KxViewController>();
        window_->setRootViewController(root_);
        foundation::RunLoop::main().runUntilIdle();
    }

    // Presents a video-sharing screen over `flows` and lets the transition end.
    std::shared_ptr<KxSharingViewController> open(KxSharingViewController::VideoSharing setup) {
        if (!setup.facebookSsoManager) setup.facebookSsoManager = std::make_shared<KxFacebookSsoManager>();
        // Only an empty closeBlock is filled in: a test that passes its own leaves closes_ at 0.
        if (!setup.closeBlock) setup.closeBlock = [this] { ++closes_; };
        screen_ = KxSharingViewController::createVideoSharingScreen(std::move(setup));
        KxSharingViewController::present(screen_, *root_);
        foundation::RunLoop::main().runFor(1.0);
        return screen_;
    }
    std::shared_ptr<KxSharingViewController> open(std::vector<KxSharingFlowPtr> flows) {
        KxSharingViewController::VideoSharing setup;
        setup.flows = std::move(flows);
        return open(std::move(setup));
    }

    // The touch goes through the window at the view's centre: a 100 by 40 view whose corner is at
    // (20, 300) in the window is tapped at (70, 320).
    void tap(ui::View& v) { window_->tap(v.convertPointToView(v.bounds().center(), nullptr)); }

    void snapshot(const std::string& name) {
        zbtest::saveSnapshot(*window_, name + ".png", zbtest::SnapshotLayout::LayOutFirst);
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<KxViewController> root_;
    std::shared_ptr<KxSharingViewController> screen_;
    int closes_ = 0;
};

}  // namespace sharingviews
