// Pictures of the prompts on a phone and a tablet, for a look by eye: set
// ZB_UI_SNAPSHOT_DIR to a folder to have them written there.
#include <gtest/gtest.h>

#include "Classes/character/prompts/KxMicFixItPopup.h"
#include "Classes/character/prompts/KxMicWarningPopup.h"
#include "PromptTestSupport.h"

namespace {

// Adds nothing to the shared fixture; it gives the pictures a suite name of their own to filter
// by.
class PromptSnapshotsTest : public prompttest::PromptTest {};

TEST_F(PromptSnapshotsTest, GateAndMicrophonePopups) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        ui::Image::clearNamedCache();
        // SetUp made its window before the device was chosen, so a new one is needed at this
        // device's screen size.
        makeWindow();
        const std::string suffix = std::string("-") + device + ".png";

        auto recorder = std::make_shared<prompttest::GateRecorder>(true, true);
        injectDigits({4, 1, 4});
        auto gate = showGate(recorder);
        // Two of the three digits: the entry is visible and can be cleared, while a third key
        // would answer the gate.
        pressKeys(*gate, {4, 1});
        EXPECT_FALSE(gate->clear()->isHidden());
        saveSnapshot(*window_, "gate-entry" + suffix);
        clearOverlays();

        for (int state : {KxMicWarningPopup::kStateFirstStart, KxMicWarningPopup::kStateDenied}) {
            auto popup = std::make_shared<KxMicWarningPopup>(state);
            KxVeilpane::initAndAddToKeyWindow()->addSubviewAndCenterIt(popup, [] {});
            settle();
            // State and device are both part of the name, so no picture overwrites another.
            saveSnapshot(*window_, "mic-warning-" + std::to_string(state) + suffix);
            // Removed after one settle, well before the denied state's timer at 3.0 s.
            clearOverlays();
        }

        auto fixIt = std::make_shared<KxMicFixItPopup>();
        KxVeilpane::initAndAddToKeyWindow()->addSubviewAndCenterIt(fixIt, [] {});
        settle();
        saveSnapshot(*window_, "mic-fixit" + suffix);
        clearOverlays();
    }
}

}  // namespace
