// The text-message sheet: sent messages land in the outbox under the app
// home, once texts can be sent (TextMessagingTest).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/services/ui/MessageComposer.h"
#include "support/TestSupport.h"

using services::MessageComposer;
using services::MessageComposeResult;

namespace {

// Sends text messages into a folder of numbered files and checks what is written and what the
// delegate hears. The recorder keeps each result in order of arrival, so the tests can compare the
// whole sequence with the return values of send() and cancel(). Sending depends on a shared
// setting, which each test turns on itself.
struct ComposeRecorder : services::MessageComposeDelegate {
    std::vector<MessageComposeResult> results;
    void messageComposeDidFinish(MessageComposer&, MessageComposeResult r) override { results.push_back(r); }
};

TEST(MessageComposerTest, SentMessagesGoToTheOutboxAndTheDelegateHears) {
    auto composer = std::make_shared<MessageComposer>();
    auto delegate = std::make_shared<ComposeRecorder>();
    composer->setDelegate(delegate);
    composer->setBody("Look at Zibbo!");
    composer->setRecipients({"+100", "+200"});

    // The setting is not on yet: the send fails and does not even create the outbox folder.
    EXPECT_EQ(composer->send(), MessageComposeResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(MessageComposer::outbox()));

    foundation::Config::shared().setValue(MessageComposer::kCanSendSetting, true);
    EXPECT_EQ(composer->send(), MessageComposeResult::Sent);
    EXPECT_EQ(composer->sentFile(), MessageComposer::outbox() / "sms-1.txt");
    // Recipients are joined with a comma and a space on one line, then an empty line, then the
    // body without a newline at the end.
    EXPECT_EQ(zbtest::readFile(composer->sentFile()), "To: +100, +200\n\nLook at Zibbo!");
    // The same composer may send again. The message gets the next number instead of replacing the
    // first file, and sentFile() moves on to it.
    EXPECT_EQ(composer->send(), MessageComposeResult::Sent);
    EXPECT_EQ(composer->sentFile().filename(), "sms-2.txt");
    EXPECT_EQ(composer->cancel(), MessageComposeResult::Cancelled);

    // Each of the four calls reported exactly once, the failed one included.
    EXPECT_EQ(delegate->results, (std::vector<MessageComposeResult>{MessageComposeResult::Failed,
                                                                     MessageComposeResult::Sent,
                                                                     MessageComposeResult::Sent,
                                                                     MessageComposeResult::Cancelled}));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(MessageComposer::outbox())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << "no temporary files left";
}

TEST(MessageComposerTest, AMessageThatCannotBeWrittenIsLoggedWithTheReason) {
    foundation::Config::shared().setValue(MessageComposer::kCanSendSetting, true);
    // A plain file sits at the outbox path, so the folder cannot be made and the send has to fail.
    zbtest::writeFile(MessageComposer::outbox(), "a file where the folder should be");
    std::vector<std::string> log;
    foundation::Log::setSink([&log](const std::string& line) { log.push_back(line); });
    auto composer = std::make_shared<MessageComposer>();
    composer->setBody("Look at Zibbo!");
    EXPECT_EQ(composer->send(), MessageComposeResult::Failed);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(MessageComposer::outbox().string() + " is not a folder"), std::string::npos) << log[0];
}

}  // namespace
