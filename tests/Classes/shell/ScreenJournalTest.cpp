// What the summary's journal calls what shows over the main screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/screen/KxSharingViewController.h"
#include "Classes/shell/ScreenJournal.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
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

// The sharing screen that shares an uploaded video's link opens over the
// one that uploaded it: the journal tells the two apart.
TEST(ScreenJournalTest, TheLinkScreenIsToldFromTheSharingScreenItOpensOver) {
    auto window = std::make_shared<ui::Window>();
    auto main = std::make_shared<ui::ViewController>();
    window->setRootViewController(main);
    window->makeKeyAndVisible();
    auto sharing = std::make_shared<KxSharingViewController>();
    auto link = std::make_shared<KxSharingViewController>();
    link->setShareType(KxShareTypeLink);
    main->presentViewController(sharing, false);
    sharing->presentViewController(link, false);
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(ScreenJournal::panelsOnShow(*window, main.get()),
              (std::vector<std::string>{"KxSharingViewController", "KxSharingViewController (the link screen)"}));
    link->dismissViewController(false);
    sharing->dismissViewController(false);
    foundation::RunLoop::main().runFor(1);
}

}  // namespace
