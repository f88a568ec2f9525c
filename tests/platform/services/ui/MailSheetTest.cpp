// The mail sheet as the window shows it: presented over a screen in a key
// window (full screen on a phone, a form sheet on a tablet), it says what is sent (recipients, subject, the message's text and
// each attachment's name and size), and the window draws every one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using services::MailComposeViewController;

// Every label on show in the tree under `view` with text, by its text.
void collectLabels(ui::View& view, std::map<std::string, ui::Label*>& out) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    if (auto* label = dynamic_cast<ui::Label*>(&view); label && !label->text().empty()) out[label->text()] = label;
    for (const auto& sub : view.subviews()) collectLabels(*sub, out);
}

// On a phone the sheet fills the screen; on a tablet it is a form sheet in
// the middle, and everything it shows lies inside it.
TEST(MailSheet, ShowsTheRecipientsSubjectMessageAndAttachments) {
    for (const char* device : {"iphone-retina", "ipad"}) {
        SCOPED_TRACE(device);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        auto window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        auto screen = std::make_shared<ui::ViewController>();
        window->setRootViewController(screen);

        auto sheet = std::make_shared<MailComposeViewController>();
        sheet->useFormSheetOnTabletsElseFlip();
        sheet->setToRecipients({"friend@example.com", "other@example.com"});
        sheet->setSubject("Look at Zibbo");
        sheet->setMessageBody("<p>Zibbo talks back\n    &amp; sings. </p>\n<p>Get him <br/>today</p>", true);
        sheet->addAttachmentData(std::string(1234567, 'v'), "video/mp4", "Mewzie.mp4");
        sheet->addAttachmentData("tiny", "text/plain", "notes.txt");
        screen->presentViewController(sheet, false);
        foundation::RunLoop::main().runFor(1.0);
        ASSERT_EQ(sheet->view()->window(), window.get());
        const ui::Rect sheetRect = sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr);
        const bool tablet = std::string(device) == "ipad";
        EXPECT_EQ(sheetRect.width() < window->bounds().width(), tablet) << "a form sheet on the tablet";

        std::map<std::string, ui::Label*> labels;
        collectLabels(*sheet->view(), labels);
        const std::vector<std::string> shown{"To:",
                                             "friend@example.com, other@example.com",
                                             "Subject:",
                                             "Look at Zibbo",
                                             "Zibbo talks back & sings.\nGet him\ntoday",
                                             "Mewzie.mp4",
                                             "1.2 MB",
                                             "MP4",
                                             "notes.txt",
                                             "4 bytes",
                                             "TXT"};
        const ui::ImagePtr drawn = ui::Renderer::renderWindow(*window, 1.0);
        ASSERT_TRUE(drawn);
        for (const auto& text : shown) {
            SCOPED_TRACE(text);
            auto it = labels.find(text);
            ASSERT_NE(it, labels.end()) << "no label on show says it";
            const ui::Rect r = it->second->convertRectToView(it->second->bounds(), nullptr);
            EXPECT_TRUE(sheetRect.contains(r)) << "inside the sheet";
            // The letters show: pixels of the label that differ from what
            // lies behind them (white, or the attachment's tint).
            const ui::Color behind = drawn->pixelAt(static_cast<int>(r.x()), static_cast<int>(r.y()));
            int inked = 0;
            for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
                for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x) {
                    const ui::Color c = drawn->pixelAt(x, y);
                    if (std::abs(c.r - behind.r) + std::abs(c.g - behind.g) + std::abs(c.b - behind.b) > 0.6) ++inked;
                }
            EXPECT_GT(inked, 5) << "the window draws the text";
        }
        // Top to bottom: recipients, subject, message, then the attachments.
        const auto top = [&](const std::string& text) {
            return labels.at(text)->convertRectToView(labels.at(text)->bounds(), nullptr).y();
        };
        EXPECT_LT(top("To:"), top("Subject:"));
        EXPECT_LT(top("Subject:"), top("Zibbo talks back & sings.\nGet him\ntoday"));
        EXPECT_LT(top("Zibbo talks back & sings.\nGet him\ntoday"), top("Mewzie.mp4"));
        EXPECT_LT(top("Mewzie.mp4"), top("1.2 MB"));
        EXPECT_LT(top("1.2 MB"), top("notes.txt"));
        for (const char* button : {MailComposeViewController::kCancelTitle, MailComposeViewController::kSaveDraftTitle,
                                   MailComposeViewController::kSendTitle}) {
            const auto p = sheet->pointForTouchTarget(button);
            ASSERT_TRUE(p) << button;
            EXPECT_TRUE(sheetRect.contains(*p)) << button;
            EXPECT_LT(p->y, top("To:")) << button << " in the bar above the fields";
        }
        screen->dismissViewController(false);
        foundation::RunLoop::main().runFor(1.0);
    }
}

TEST(MailSheet, AnAttachmentsSizeReadsInBytesKilobytesOrMegabytes) {
    struct Case {
        std::size_t bytes;
        const char* text;
    };
    const Case cases[] = {{0, "0 bytes"},        {1, "1 byte"},          {999, "999 bytes"},
                          {1000, "1 KB"},        {34567, "35 KB"},       {999499, "999 KB"},
                          {999500, "1.0 MB"},    {1234567, "1.2 MB"},    {45678901, "45.7 MB"},
                          {1500000000, "1.5 GB"}};
    for (const auto& c : cases) EXPECT_EQ(MailComposeViewController::sizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
