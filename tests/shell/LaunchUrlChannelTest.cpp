/*
 * Checks how a second start of the app passes its URL to the running instance through a Unix
 * socket in the home folder. Both sides live in this one process: the listener is served by the
 * main run loop, while the sender blocks on a thread of its own. The main loop must therefore keep
 * turning until the sender is done, and only then is the thread joined and its result read.
 * Accepted URLs gather in the fixture's list, in order of arrival, which lets the tests show that
 * refused ones never got there.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Classes/shell/LaunchUrlChannel.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class LaunchUrlChannelTest : public testing::Test {
protected:
    // Sends from another thread (a second start of the app) while the main
    // loop serves the listening instance.
    LaunchUrlChannel::SendResult sendWhileServing(const std::string& url, std::string* why = nullptr) {
        // Atomic because the main loop polls it while the other thread sets it. The result and the
        // reason need no lock: they are read only after the join.
        std::atomic<bool> done{false};
        LaunchUrlChannel::SendResult result{};
        // The order inside counts: the result is stored, then the flag is set, then an empty task
        // is posted so that a waiting loop wakes and looks at the flag at once.
        std::thread second([&] {
            result = LaunchUrlChannel::send(home_.path(), url, why);
            done = true;
            foundation::RunLoop::main().post([] {});
        });
        foundation::RunLoop::main().runUntil([&] { return done.load(); }, 10);
        second.join();
        return result;
    }
    // The callback writes into this fixture, so the channel must not outlive it; the tests hold it
    // in a local variable, which goes first.
    std::unique_ptr<LaunchUrlChannel> listen() {
        std::unique_ptr<LaunchUrlChannel> channel;
        auto err = LaunchUrlChannel::listen(home_.path(), [this](const std::string& url) { heard_.push_back(url); },
                                            channel);
        EXPECT_FALSE(err) << err->message;
        return channel;
    }
    zbtest::TempDir home_;
    std::vector<std::string> heard_;
};

TEST_F(LaunchUrlChannelTest, ASecondStartHandsItsUrlToTheRunningInstance) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link leading to a socket would not pass. Mode
    // 0600 lets only the owner connect.
    ASSERT_EQ(::lstat((home_.path() / LaunchUrlChannel::kSocketName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(sendWhileServing("zibbo://open?item=3"), LaunchUrlChannel::SendResult::Delivered);
    EXPECT_EQ(sendWhileServing("fb12345://authorize#state=x"), LaunchUrlChannel::SendResult::Delivered);
    EXPECT_EQ(heard_, (std::vector<std::string>{"zibbo://open?item=3", "fb12345://authorize#state=x"}));
    EXPECT_EQ(channel->received(), 2);

    // Only one instance listens on a home.
    std::unique_ptr<LaunchUrlChannel> second;
    auto err = LaunchUrlChannel::listen(home_.path(), {}, second);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "another instance is running on this home");

    // The socket goes with the instance: the next start finds none.
    channel.reset();
    EXPECT_FALSE(fs::exists(home_.path() / LaunchUrlChannel::kSocketName));
    std::string why;
    EXPECT_EQ(LaunchUrlChannel::send(home_.path(), "zibbo://x", &why), LaunchUrlChannel::SendResult::NoInstance);
}

TEST_F(LaunchUrlChannelTest, ASocketLeftBehindIsReplaced) {
    const fs::path path = home_.path() / LaunchUrlChannel::kSocketName;
    {
        // An instance that ended without removing its socket.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path must fit in sun_path with its ending zero, 108 bytes on Linux.
        std::strcpy(addr.sun_path, path.c_str());
        // bind creates the file and close does not remove it, which leaves a socket that nobody
        // listens on.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    // The file exists here, yet the answer is the same as with no file: what counts is whether
    // somebody listens.
    EXPECT_EQ(LaunchUrlChannel::send(home_.path(), "zibbo://x"), LaunchUrlChannel::SendResult::NoInstance);
    auto channel = listen();
    ASSERT_TRUE(channel);
    EXPECT_EQ(sendWhileServing("zibbo://after"), LaunchUrlChannel::SendResult::Delivered);
    EXPECT_EQ(heard_, std::vector<std::string>{"zibbo://after"});

    // Something else under the socket's name is never removed.
    channel.reset();
    zbtest::writeFile(path, "not mine");
    std::unique_ptr<LaunchUrlChannel> other;
    auto err = LaunchUrlChannel::listen(home_.path(), {}, other);
    ASSERT_TRUE(err);
    EXPECT_EQ(zbtest::readFile(path), "not mine");
}

TEST_F(LaunchUrlChannelTest, UnacceptableUrlsAreRefusedOnBothSides) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    for (const std::string& url : {std::string(), std::string(LaunchUrlChannel::kMaxUrlBytes + 1, 'a'),
                                   std::string("zibbo://a\nb"), std::string("zibbo://a\0b", 11)}) {
        std::string why;
        EXPECT_EQ(sendWhileServing(url, &why), LaunchUrlChannel::SendResult::Refused) << url.size();
        EXPECT_FALSE(why.empty());
    }
    // The prefix takes 8 bytes, so this URL is exactly kMaxUrlBytes long, the longest one
    // accepted.
    EXPECT_EQ(sendWhileServing(std::string("zibbo://") + std::string(LaunchUrlChannel::kMaxUrlBytes - 8, 'a')),
              LaunchUrlChannel::SendResult::Delivered);

    // A sender that does not check: the listener stops reading past the limit.
    std::atomic<bool> done{false};
    std::string reply;
    std::thread raw([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, channel->path().c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // The listener may close before all 100000 bytes are taken; MSG_NOSIGNAL turns the
            // SIGPIPE that would end the test into a plain error. The result of send is dropped,
            // since the reply is what counts.
            const std::string big(100000, 'x');
            (void)!::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
            char buffer[256];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        done = true;
        foundation::RunLoop::main().post([] {});
    });
    foundation::RunLoop::main().runUntil([&] { return done.load(); }, 10);
    raw.join();
    EXPECT_EQ(reply.rfind("refused: the URL is longer than", 0), 0u) << reply;
    // The one URL heard is that of the greatest allowed length; neither the four refused ones nor
    // the raw one reached the callback.
    EXPECT_EQ(heard_.size(), 1u);
}

}  // namespace
