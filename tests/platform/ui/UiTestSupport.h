#pragma once

// Shared set-up of the UI tests: a fresh resource folder. The application
// object, the named-image cache and the animation switch come fresh with the
// test's app context.

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/AppHome.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

namespace uitest {

class UiTest : public testing::Test {
protected:
    void SetUp() override {
        resources_ = std::make_unique<zbtest::TempDir>();
        foundation::AppHome::setResources(resources_->path());
    }
    std::shared_ptr<ui::Window> makeKeyWindow() {
        auto w = std::make_shared<ui::Window>();
        w->makeKeyAndVisible();
        return w;
    }
    const std::filesystem::path& resources() const { return resources_->path(); }

private:
    std::unique_ptr<zbtest::TempDir> resources_;
};

// A solid-colour PNG of w x h pixels.
inline std::string solidPng(int w, int h, ui::Color c) {
    auto img = ui::drawImage(ui::Size{double(w), double(h)}, false, 1.0, [&](ui::GraphicsContext& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect(ui::Rect(0, 0, w, h));
    });
    return img->pngData();
}

}  // namespace uitest
