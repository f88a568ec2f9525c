#pragma once

// Set-up shared by the tests of the skinned controls: the application at
// its start state, the skins drawn once per test run into their own folder
// (used as the resource folder), a key window with a root screen, and the
// overlays cleared away afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ScopedAppContext.h"
#include "support/Snapshots.h"
#include "support/TestSupport.h"
#include "tools/skins/Skins.h"

namespace skintest {

inline const std::filesystem::path& skinsDir() {
    static zbtest::TempDir dir;
    static bool drawn = [] {
        if (auto drawn = zibboskins::writeSkins(dir.path()); drawn.isError()) ADD_FAILURE() << drawn.error().message;
        return true;
    }();
    (void)drawn;
    return dir.path();
}

// Adds the skins to a test's own resource folder (what it has stays).
inline void copySkinsInto(const std::filesystem::path& resources) {
    std::filesystem::copy(skinsDir(), resources,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}

inline void selectDevice(const std::string& name, const std::string& systemVersion = "") {
    auto p = foundation::DeviceProfile::preset(name);
    if (!systemVersion.empty()) p.systemVersion = systemVersion;
    foundation::DeviceProfile::select(p);
}

// Takes every overlay off its window and lets the run loop pass end.
inline void clearOverlays() {
    auto overlays = KxVeilpane::allActiveWindowViews();
    for (auto& o : overlays) o->removeFromSuperview();
    foundation::RunLoop::main().runUntilIdle();
}

class SkinTest : public testing::Test {
protected:
    void SetUp() override { foundation::AppHome::setResources(skinsDir()); }
    void TearDown() override {
        clearOverlays();
        window_.reset();
    }

    static void clearOverlays() { skintest::clearOverlays(); }

    // A key window of the device's screen showing a plain root screen.
    ui::Window& makeWindow(bool withRoot = true) {
        window_ = std::make_shared<ui::Window>();
        window_->setBackgroundColor(ui::Color::rgb255(92, 160, 210));
        window_->makeKeyAndVisible();
        if (withRoot) {
            root_ = std::make_shared<ui::ViewController>();
            root_->view()->setBackgroundColor(ui::Color::rgb255(92, 160, 210));
            window_->setRootViewController(root_);
        }
        return *window_;
    }

    // Writes a snapshot of the window when ZB_UI_SNAPSHOT_DIR names a folder.
    static void saveSnapshot(ui::View& view, const std::string& name) { zbtest::saveSnapshot(view, name); }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
};

}  // namespace skintest
