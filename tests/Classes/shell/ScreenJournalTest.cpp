// What the summary's journal calls what shows over the main screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/shell/ScreenJournal.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

namespace {

// An alert is named by its title; one without a title by its message's
// first words, so that two untitled alerts are told apart.
TEST(ScreenJournalTest, AnAlertIsNamedByItsTitleOrElseByItsMessagesFirstWords) {
    struct Case {
        const char* title;
        const char* message;
        const char* named;
    };
    const Case cases[] = {
        {"Error", "Something went wrong.", "alert \"Error\""},
        {"", "Plug in your microphone...", "alert \"Plug in your microphone...\""},
        {"", "  Please ensure you have enough\nspace left on the device.", "alert \"Please ensure you have enough...\""},
    };
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        auto alert = std::make_shared<ui::AlertView>(c.title, c.message, std::weak_ptr<ui::AlertViewDelegate>(), "OK");
        alert->show();
        foundation::RunLoop::main().runFor(1);
        EXPECT_EQ(ScreenJournal::panelsOnShow(*window, nullptr), (std::vector<std::string>{c.named}));
        alert->dismissWithClickedButtonIndex(0, false);
        foundation::RunLoop::main().runFor(1);
    }
}

}  // namespace
