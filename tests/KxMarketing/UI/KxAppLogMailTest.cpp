/*
 * Runs the log mailer against a real window and a real log folder, then reads the written message
 * back to see what was attached. The fixture shows a root controller for the composer to be
 * presented on and creates the log folder; each test then puts its own files in place before it
 * calls the mailer. Presenting and dismissing take time, so the first test runs the main loop for
 * one transition after opening and again after sending.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KxMarketing/UI/KxAppLogMailViewController.h"
#include "KxMarketing/UI/KxUIWindow.h"
#include "KxMarketing/Utils/KxLogSystem.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class KxAppLogMailTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<KxUIWindow>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(root);
        logs = KxLogSystem::logStorePath();
        fs::create_directories(logs);
    }
    void TearDown() override { KxLogSystem::cleanup(); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::shared_ptr<KxUIWindow> window;
    std::shared_ptr<KxViewController> root = std::make_shared<KxViewController>();
    fs::path logs;
    zbtest::TempDir outside;
};

TEST_F(KxAppLogMailTest, MailsEveryRegularLogFileAsTextWithEncodedNames) {
    zbtest::writeFile(logs / "app.log", "started\n");
    // The name is été.log in UTF-8. Each hex escape ends where it should because neither the t nor
    // the dot is a hex digit.
    zbtest::writeFile(logs / "\xC3\xA9t\xC3\xA9.log", "summer\n");
    zbtest::writeFile(outside.path() / "secret.txt", "not a log\n");
    fs::create_symlink(outside.path() / "secret.txt", logs / "link.log");
    fs::create_directories(logs / "old");

    auto mailer = KxAppLogMailViewController::initWithParentView(root);
    mailer->emailLogs();
    auto composer = mailer->composer();
    ASSERT_TRUE(composer);
    EXPECT_EQ(root->presentedViewController(), composer.get());
    EXPECT_EQ(composer->subject(), "App logs");
    // Four entries lie in the folder: two regular files, a symbolic link and a directory. Only the
    // two files may be attached, so the link cannot pull in text from outside the folder.
    ASSERT_EQ(composer->attachments().size(), 2u);
    for (const auto& a : composer->attachments()) EXPECT_EQ(a.mimeType, "text/plain");

    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    composer->send();
    ASSERT_TRUE(composer->writtenFile());
    const std::string eml = read(*composer->writtenFile());
    EXPECT_NE(eml.find("filename=\"app.log\""), std::string::npos);
    // The nine UTF-8 bytes of été.log make exactly twelve Base64 characters, hence no padding
    // before the closing mark.
    EXPECT_NE(eml.find("filename=\"=?UTF-8?B?w6l0w6kubG9n?=\""), std::string::npos) << eml;
    EXPECT_EQ(eml.find("link.log"), std::string::npos);
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The mailer drops its composer once the dismissal is over, not when send() is called.
    EXPECT_FALSE(mailer->composer());
}

TEST_F(KxAppLogMailTest, NoMailSaysSoInAnAlert) {
    // A plain file takes the path where the outbox folder belongs, which leaves the composer
    // without a place to write and so makes mail unavailable.
    zbtest::writeFile(services::MailComposeViewController::outboxFolder(), "a file where the outbox would be");
    auto mailer = KxAppLogMailViewController::initWithParentView(root);
    mailer->sendMailWithLogs();
    EXPECT_FALSE(mailer->composer());
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Cannot send email, your email client is not configured.");
    alert->pressButton(0);
}

}  // namespace
