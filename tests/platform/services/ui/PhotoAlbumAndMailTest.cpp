/*
 * Checks two ways of handing content over: copying videos into the pictures folder and writing
 * mails to an outbox. The album tests redirect the environment to temporary folders, so the user's
 * own folders stay out of play, and turn the run loop to receive the answers. The mail tests
 * compare the generated message text with fixed strings and then make the outbox unusable to see
 * how a failure is reported.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using services::MailComposeResult;
using services::MailComposeViewController;
using services::PhotoAlbum;

// Sets an environment variable for the test's time.
class ScopedEnv {
public:
    // The name is kept as a pointer, so it must outlive this object; the string literals used here
    // do.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before the variable is set, because setenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts the old value back, or removes the variable if there was none, so an originally unset
    // variable does not end up set and empty.
    ~ScopedEnv() { old_ ? (void)::setenv(name_, old_->c_str(), 1) : (void)::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PhotoAlbum, ThePicturesFolderFollowsTheXdgRules) {
    zbtest::TempDir home;
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv c("XDG_CONFIG_HOME", (home.path() / "cfg").string());
    ::unsetenv("XDG_PICTURES_DIR");
    // With neither the variable nor the configuration file there, the folder falls back to
    // Pictures under the home folder.
    EXPECT_EQ(PhotoAlbum::picturesFolder(), home.path() / "Pictures");
    // The file's comment line is skipped and $HOME in the value is replaced, which gives the
    // Bilder folder under the temporary home.
    zbtest::writeFile(home.path() / "cfg" / "user-dirs.dirs", "# x\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(PhotoAlbum::picturesFolder(), home.path() / "Bilder");
    // The environment variable wins over the file, which still names Bilder at this point.
    ScopedEnv p("XDG_PICTURES_DIR", "/elsewhere");
    EXPECT_EQ(PhotoAlbum::picturesFolder(), fs::path("/elsewhere"));
}

TEST(PhotoAlbum, SavesNeverOverwriteAndAnswerOnTheLoopAfterTheCall) {
    zbtest::TempDir dir;
    ScopedEnv p("XDG_PICTURES_DIR", (dir.path() / "pics").string());
    zbtest::writeFile(dir.path() / "AR_Video.mp4", "first");
    std::vector<std::string> urls;
    // Both saves use the same source name. The second finds the name taken and puts a 2 before the
    // extension: "AR_Video 2.mp4".
    for (int i = 0; i < 2; ++i)
        PhotoAlbum::writeVideoAtPathToSavedPhotosAlbum(
            dir.path() / "AR_Video.mp4", [&](const std::optional<std::string>& url, const foundation::OptError& e) {
                EXPECT_FALSE(e);
                urls.push_back(url.value_or(""));
            });
    // Neither callback has run inside its call; both come when the loop turns, in the order of the
    // saves.
    EXPECT_TRUE(urls.empty());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(urls, (std::vector<std::string>{"file://" + (dir.path() / "pics" / "AR_Video.mp4").string(),
                                              "file://" + (dir.path() / "pics" / "AR_Video 2.mp4").string()}));
    // The direct copy returns its error as a value, with no callback and no loop turn needed.
    auto copied = PhotoAlbum::copyVideoToPictures(dir.path() / "missing.mp4");
    ASSERT_TRUE(copied.isError());
    EXPECT_EQ(copied.error().code, PhotoAlbum::kWriteFailed);
}

TEST(MailCompose, TheMessageIsRfc5322WithEncodedHeadersAndSafeNames) {
    MailComposeViewController composer;
    composer.setSubject("Zibbo \xc3\xa4");
    composer.setMessageBody("<p>Hi</p>", true);
    // Both the type and the name contain line breaks. Such a type is dropped for
    // application/octet-stream, while the name is kept with its line breaks removed and its quote
    // escaped.
    composer.addAttachmentData("abcd", "video/mp4\r\nX-Evil: 1", "a\"b\r\nc.mp4");
    // Time and boundary are passed in, so the text is the same on every run; time 0 gives the
    // first second of 1970.
    const std::string text = composer.messageText(0.0, "BOUNDARY");
    // A subject outside ASCII becomes an encoded word. The text is 8 bytes in UTF-8, as the last
    // letter takes two, so its Base64 form has 12 characters with one padding sign.
    EXPECT_NE(text.find("Subject: =?UTF-8?B?WmliYm8gw6Q=?=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                        "PHA+SGk8L3A+\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Content-Type: application/octet-stream; name=\"a\\\"bc.mp4\"\r\n"), std::string::npos)
        << "a bad type or name cannot add header lines";
    EXPECT_EQ(text.find("X-Evil"), std::string::npos);
    // The four bytes "abcd" encode to YWJjZA==, and the boundary with two extra dashes at its end
    // closes the message.
    EXPECT_NE(text.find("YWJjZA==\r\n--BOUNDARY--\r\n"), std::string::npos);
}

// Keeps every result, so a repeated report shows up, and the error that came with the latest one.
class Finished : public services::MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult r,
                                        const foundation::OptError& e) override {
        results.push_back(r);
        error = e;
    }
    std::vector<MailComposeResult> results;
    foundation::OptError error;
};

TEST(MailCompose, AMailThatCannotBeWrittenIsAFailureAndOnlyOneResultComes) {
    auto delegate = std::make_shared<Finished>();
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(delegate);
    // The home folder has to exist before a file can be put where the outbox belongs.
    fs::create_directories(foundation::AppHome::home());
    zbtest::writeFile(MailComposeViewController::outboxFolder(), "a file where the folder should be");
    std::vector<std::string> log;
    foundation::Log::setSink([&log](const std::string& line) { log.push_back(line); });
    composer->send();
    // The result is there as soon as send() returns; the loop has not been turned.
    EXPECT_EQ(delegate->results, (std::vector<MailComposeResult>{MailComposeResult::Failed}));
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->domain, MailComposeViewController::kErrorDomain);
    // The log says why.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(MailComposeViewController::outboxFolder().string() + " is not a folder"),
              std::string::npos)
        << log[0];
    // The composer has already reported its failure, so neither of these calls may report again.
    composer->cancel();
    composer->saveDraft();
    EXPECT_EQ(delegate->results.size(), 1u);
}

}  // namespace
