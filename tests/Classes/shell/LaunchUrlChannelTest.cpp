#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Classes/shell/LaunchUrlChannel.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A sender speaking the exchange by hand, without blocking the test's
// thread: it connects when the listen queue has room and sends `url`, or
// sends nothing at all when `url` is empty.
struct RawSender {
    int fd = -1;
    std::string url;
    std::string reply;
    bool closed = false;  // the listener closed its side

    bool connect(const fs::path& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        if (!url.empty()) {
            EXPECT_EQ(::send(fd, url.data(), url.size(), MSG_NOSIGNAL), static_cast<ssize_t>(url.size()));
            ::shutdown(fd, SHUT_WR);
        }
        return true;
    }
    // Takes what the listener answered so far.
    void poll() {
        char buffer[256];
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                reply.append(buffer, static_cast<size_t>(n));
                continue;
            }
            // A listener that closes without reading resets the connection.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
            if (n < 0 && errno == EINTR) continue;
            return;
        }
    }
    ~RawSender() {
        if (fd >= 0) ::close(fd);
    }
};

// What a send came to: taken or left alone by the instance, handed to an
// older instance that says nothing more, no instance, or refused; `why`
// gets the instance's note or the refusal's message.
enum class Sent { Taken, LeftAlone, Handed, NoInstance, Refused };
Sent sentOutcome(const foundation::ErrorOr<LaunchUrlChannel::SendResult>& result, std::string* why = nullptr) {
    if (!result) {
        if (why) *why = result.error().message;
        return Sent::Refused;
    }
    if (why) *why = result->note;
    switch (result->outcome) {
        case LaunchUrlChannel::SendResult::Outcome::Taken: return Sent::Taken;
        case LaunchUrlChannel::SendResult::Outcome::LeftAlone: return Sent::LeftAlone;
        case LaunchUrlChannel::SendResult::Outcome::Handed: return Sent::Handed;
        case LaunchUrlChannel::SendResult::Outcome::NoInstance: break;
    }
    return Sent::NoInstance;
}

// Binds a socket at `path` that listens (and never accepts): a process
// that connects gets in, and no answer ever comes. The descriptor.
int listeningSocketAt(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(fd, 4), 0) << std::strerror(errno);
    return fd;
}

class LaunchUrlChannelTest : public testing::Test {
protected:
    // Sends from another thread (a second start of the app) while the main
    // loop serves the listening instance.
    Sent sendWhileServing(const std::string& url, std::string* why = nullptr) {
        std::atomic<bool> done{false};
        Sent result{};
        std::thread second([&] {
            result = sentOutcome(LaunchUrlChannel::send(home_.path(), url), why);
            done = true;
            foundation::RunLoop::main().post([] {});
        });
        foundation::RunLoop::main().runUntil([&] { return done.load(); }, 10);
        second.join();
        return result;
    }
    // The instance takes what starts with "fb" (as it takes a login's
    // return) and leaves the rest alone.
    std::unique_ptr<LaunchUrlChannel> listen() {
        auto channel = LaunchUrlChannel::listen(home_.path(), [this](const std::string& url) {
            heard_.push_back(url);
            if (url.rfind("fb", 0) == 0) return LaunchUrlChannel::Answer{true, "went to the login"};
            return LaunchUrlChannel::Answer{false, "taken at launch only"};
        });
        EXPECT_TRUE(channel) << channel.error().message;
        return channel ? channel.releaseValue() : nullptr;
    }
    zbtest::TempDir home_;
    std::vector<std::string> heard_;
};

TEST_F(LaunchUrlChannelTest, ASecondStartHandsItsUrlToTheRunningInstance) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    struct stat st {};
    ASSERT_EQ(::lstat((home_.path() / LaunchUrlChannel::kSocketName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The sender hears what the instance did with its URL.
    std::string why;
    EXPECT_EQ(sendWhileServing("zibbo://open?item=3", &why), Sent::LeftAlone);
    EXPECT_EQ(why, "taken at launch only");
    EXPECT_EQ(sendWhileServing("fb12345://authorize#state=x", &why), Sent::Taken);
    EXPECT_EQ(why, "went to the login");
    EXPECT_EQ(heard_, (std::vector<std::string>{"zibbo://open?item=3", "fb12345://authorize#state=x"}));
    EXPECT_EQ(channel->received(), 2);

    // A start that only looks whether an instance listens (connects and
    // leaves without a byte) is no URL: nothing heard, nothing counted.
    {
        RawSender look;
        ASSERT_TRUE(look.connect(channel->path()));
        ::shutdown(look.fd, SHUT_WR);
        for (int round = 0; round < 100 && !look.closed; ++round) {
            foundation::RunLoop::main().runUntilIdle();
            look.poll();
        }
        EXPECT_TRUE(look.closed);
        EXPECT_EQ(look.reply, "");
    }
    EXPECT_EQ(heard_.size(), 2u);
    EXPECT_EQ(channel->received(), 2);

    // Only one instance listens on a home.
    auto second = LaunchUrlChannel::listen(home_.path(), {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "another instance is running on this home");

    // The socket goes with the instance: the next start finds none.
    channel.reset();
    EXPECT_FALSE(fs::exists(home_.path() / LaunchUrlChannel::kSocketName));
    EXPECT_EQ(sentOutcome(LaunchUrlChannel::send(home_.path(), "zibbo://x")), Sent::NoInstance);
}

TEST_F(LaunchUrlChannelTest, ASocketLeftBehindIsReplaced) {
    const fs::path path = home_.path() / LaunchUrlChannel::kSocketName;
    {
        // An instance that ended without removing its socket.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    EXPECT_EQ(sentOutcome(LaunchUrlChannel::send(home_.path(), "zibbo://x")), Sent::NoInstance);
    auto channel = listen();
    ASSERT_TRUE(channel);
    EXPECT_EQ(sendWhileServing("zibbo://after"), Sent::LeftAlone);
    EXPECT_EQ(heard_, std::vector<std::string>{"zibbo://after"});

    // Something else under the socket's name is never removed.
    channel.reset();
    zbtest::writeFile(path, "not mine");
    auto other = LaunchUrlChannel::listen(home_.path(), {});
    ASSERT_FALSE(other);
    EXPECT_EQ(zbtest::readFile(path), "not mine");
}

TEST_F(LaunchUrlChannelTest, UnacceptableUrlsAreRefusedOnBothSides) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    for (const std::string& url : {std::string(), std::string(LaunchUrlChannel::kMaxUrlBytes + 1, 'a'),
                                   std::string("zibbo://a\nb"), std::string("zibbo://a\0b", 11)}) {
        std::string why;
        EXPECT_EQ(sendWhileServing(url, &why), Sent::Refused) << url.size();
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(sendWhileServing(std::string("zibbo://") + std::string(LaunchUrlChannel::kMaxUrlBytes - 8, 'a')),
              Sent::LeftAlone);

    // A sender that does not check: the listener stops reading past the limit.
    std::atomic<bool> done{false};
    std::string reply;
    std::thread raw([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, channel->path().c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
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
    EXPECT_EQ(heard_.size(), 1u);
}

TEST_F(LaunchUrlChannelTest, SendersPastTheServedOnesWaitTheirTurn) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    // Three times the senders served at once, more than the listen queue
    // holds: the later ones get in as the first are served.
    std::vector<RawSender> senders(3 * LaunchUrlChannel::kMaxConnections);
    std::vector<std::string> urls;
    for (size_t i = 0; i < senders.size(); ++i) {
        senders[i].url = "zibbo://open?item=" + std::to_string(i);
        urls.push_back(senders[i].url);
    }
    for (int round = 0; round < 100; ++round) {
        bool all = true;
        for (auto& sender : senders)
            if (sender.fd < 0 && !sender.connect(channel->path())) all = false;
        foundation::RunLoop::main().runUntilIdle();
        if (all) break;
    }
    for (auto& sender : senders) {
        ASSERT_GE(sender.fd, 0) << sender.url << " never got in";
        sender.poll();
        EXPECT_EQ(sender.reply, "left alone: taken at launch only\n") << sender.url;
    }
    std::sort(heard_.begin(), heard_.end());
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(heard_, urls);
}

TEST_F(LaunchUrlChannelTest, SilentSendersGiveWayToOneWaitingAndTimeOut) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    auto& loop = foundation::RunLoop::main();
    std::vector<RawSender> silent(LaunchUrlChannel::kMaxConnections);
    for (auto& sender : silent) ASSERT_TRUE(sender.connect(channel->path()));
    loop.runUntilIdle();
    RawSender waiting;
    waiting.url = "fb12345://authorize#access_token=t1";
    ASSERT_TRUE(waiting.connect(channel->path()));
    loop.runUntilIdle();
    waiting.poll();
    EXPECT_FALSE(waiting.closed) << "it waits while every slot is taken";
    EXPECT_EQ(waiting.reply, "");

    loop.runFor(LaunchUrlChannel::kBusyReadTimeout - 0.01);
    waiting.poll();
    EXPECT_EQ(waiting.reply, "") << "the silent ones keep their slots " << LaunchUrlChannel::kBusyReadTimeout << " s";
    loop.runFor(0.01);
    waiting.poll();
    EXPECT_EQ(waiting.reply, "taken: went to the login\n");
    EXPECT_EQ(heard_, std::vector<std::string>{waiting.url});
    size_t refused = 0;
    for (auto& sender : silent) {
        sender.poll();
        if (sender.closed) {
            EXPECT_EQ(sender.reply, "refused: the URL did not come in time\n");
            ++refused;
        }
    }
    EXPECT_EQ(refused, 1u) << "one slot was needed";

    // With nobody waiting, the others keep theirs until their own timeout.
    loop.runFor(LaunchUrlChannel::kReadTimeout - LaunchUrlChannel::kBusyReadTimeout - 0.01);
    refused = 0;
    for (auto& sender : silent) {
        sender.poll();
        refused += sender.closed;
    }
    EXPECT_EQ(refused, 1u);
    loop.runFor(0.01);
    for (auto& sender : silent) {
        sender.poll();
        EXPECT_TRUE(sender.closed);
        EXPECT_EQ(sender.reply, "refused: the URL did not come in time\n");
    }
    EXPECT_EQ(sendWhileServing("zibbo://later"), Sent::LeftAlone);
}

// An instance of an older build answers "ok" whatever it did; one that
// does not answer is waited for only as long as the sender was told.
TEST_F(LaunchUrlChannelTest, AnOlderInstancesOkAndNoAnswerAtAllAreSaidAsSuch) {
    const fs::path at = home_.path() / LaunchUrlChannel::kSocketName;
    const int older = listeningSocketAt(at);
    std::string heard;
    std::thread instance([&] {
        int fd = ::accept(older, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[256];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) heard.append(buffer, static_cast<size_t>(n));
        (void)!::send(fd, "ok\n", 3, MSG_NOSIGNAL);
        ::close(fd);
    });
    std::string why;
    EXPECT_EQ(sentOutcome(LaunchUrlChannel::send(home_.path(), "kxzibbo://info"), &why), Sent::Handed);
    instance.join();
    EXPECT_EQ(heard, "kxzibbo://info");
    EXPECT_EQ(why, "");
    ::close(older);
    fs::remove(at);

    // Listening, never answering: the send gives up after its bound.
    const int silent = listeningSocketAt(at);
    EXPECT_EQ(sentOutcome(LaunchUrlChannel::send(home_.path(), "kxzibbo://info", 0.2), &why), Sent::Refused);
    EXPECT_EQ(why, "the running instance did not answer within 0.2 s; it may still take the URL");
    ::close(silent);
}

TEST_F(LaunchUrlChannelTest, TheUrlGoesOnlyToASocketOfThisUserAtTheName) {
    // Another program of this user listening elsewhere, taking whatever
    // comes in.
    zbtest::TempDir elsewhere;
    const fs::path other = elsewhere.path() / "other.sock";
    int otherFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, other.c_str());
    ASSERT_EQ(::bind(otherFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(otherFd, 4), 0);
    std::vector<std::string> taken;
    auto& loop = foundation::RunLoop::main();
    auto watch = loop.watchFd(otherFd, POLLIN, [&](short) {
        int fd = ::accept(otherFd, nullptr, nullptr);
        if (fd < 0) return;
        std::string got;
        char buffer[256];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<size_t>(n));
        taken.push_back(got);
        (void)!::send(fd, "ok\n", 3, MSG_NOSIGNAL);
        ::close(fd);
    });

    struct Planted {
        const char* what;
        std::function<void(const fs::path&)> plant;
    };
    const Planted cases[] = {
        {"a link to another program's socket", [&](const fs::path& at) { fs::create_symlink(other, at); }},
        {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(elsewhere.path() / "none", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = home_.path() / LaunchUrlChannel::kSocketName;
        fs::remove(at);
        c.plant(at);
        std::string why;
        EXPECT_EQ(sendWhileServing("fb12345://authorize#access_token=t1", &why),
                  Sent::Refused);
        EXPECT_NE(why.find("is not a socket of this user"), std::string::npos) << why;
        loop.runUntilIdle();
        EXPECT_TRUE(taken.empty()) << taken.front();
        EXPECT_TRUE(fs::is_symlink(at)) << "left alone";
    }
    loop.unwatchFd(watch);
    ::close(otherFd);
}

}  // namespace
