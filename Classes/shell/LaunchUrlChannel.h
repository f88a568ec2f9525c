#pragma once

// Hands a launch URL from a second start of the app to the instance already
// running on the same app home, as a desktop URL handler expects: the running
// instance listens on a Unix socket in its home ("zibbo.sock", mode 0600,
// only its own user may connect) and hears each URL on its main run loop,
// without waiting in between. A second start calls send(): once it has
// heard what the instance did with the URL, it has nothing more to do.
//
// The exchange: the sender writes the URL's bytes and shuts its side down;
// the listener hands the URL on and answers one line with what became of
// it: "taken: <what the instance did>\n" or "left alone: <why>\n" (the
// instance heard it and did nothing with it), or "refused: <why>\n" when
// the URL itself was not acceptable. An instance of an older build answers
// "ok\n" for any URL it heard, saying nothing of what it did (and an older
// sender reads any answer but that one as a refusal, which it shows).
// URLs longer than kMaxUrlBytes, empty or holding control characters are
// refused on both sides; a connection that ends without a byte is a start
// looking whether an instance listens (listen()) and is not answered. A
// socket file left behind by an instance that ended without removing it is
// replaced. The sender gives its URL only to a socket file of its own user
// that is not a link, and only when the listener is a process of that user
// too; it waits for the answer a bounded time. Main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/RunLoop.h"

class LaunchUrlChannel : public foundation::RunLoopTarget {
public:
    static constexpr const char* kSocketName = "zibbo.sock";
    static constexpr const char* kErrorDomain = "zibbo.openurl";
    static constexpr std::size_t kMaxUrlBytes = 4096;
    // Seconds a connected sender may take to send its URL.
    static constexpr double kReadTimeout = 5.0;
    // Senders served at once; more wait in the listen queue (and, past its
    // length, in connect() for as long as their timeout allows).
    static constexpr std::size_t kMaxConnections = 8;
    // While every slot is taken and another sender waits, the one served
    // longest gives its slot up once it has been silent this many seconds.
    static constexpr double kBusyReadTimeout = 1.0;

    // What the instance did with a URL: taken, or left alone; `note` says
    // what it did, or why it did nothing (one line, no URL's query in it).
    struct Answer {
        bool taken = false;
        std::string note;
    };
    struct SendResult {
        enum class Outcome {
            NoInstance,  // nothing listens in the home: this start is the instance
            Taken,
            LeftAlone,
            Handed,  // an instance of an older build heard it and said nothing more
        };
        Outcome outcome = Outcome::NoInstance;
        std::string note;  // the instance's answer for Taken and LeftAlone
    };
    // Gives `url` to the instance listening in `home` and waits up to
    // `timeoutSeconds` (connecting included) for its answer. An error when
    // the URL is not acceptable, the instance refused it or did not answer
    // in time (its message says which).
    static foundation::ErrorOr<SendResult> send(const std::filesystem::path& home, const std::string& url,
                                                double timeoutSeconds = 5.0);
    // Why a URL cannot be handed over, or nothing.
    static foundation::ErrorOr<void> checkUrl(const std::string& url);

    using Handler = std::function<Answer(const std::string& url)>;
    // Listens in `home` for URLs, each given to `handler` on the main loop,
    // whose answer goes back to the sender.
    // An error when another instance already listens there or the socket
    // cannot be made.
    static foundation::ErrorOr<std::unique_ptr<LaunchUrlChannel>> listen(const std::filesystem::path& home,
                                                                         Handler handler);
    ~LaunchUrlChannel() override;

    const std::filesystem::path& path() const { return path_; }
    // The acceptable URLs heard, taken or not.
    int received() const { return received_; }

private:
    struct Peer {
        int fd = -1;
        foundation::RunLoop::WatchId watch = 0;
        std::string data;
        double since = 0;  // loop time it was accepted
    };
    LaunchUrlChannel() = default;
    void accept();
    // With every slot taken: frees the slot of the sender served longest
    // when it has been silent kBusyReadTimeout; false when none has yet.
    bool makeRoom();
    void pauseAccepting();
    void resumeAccepting();
    void readFrom(int fd);
    void finish(int fd, const std::string& reply);
    // Stops serving `fd` without closing it: it is no peer any more.
    void release(int fd);

    std::filesystem::path path_;
    int fd_ = -1;
    foundation::FileIdentity identity_;  // the socket file this instance made
    foundation::RunLoop::WatchId watch_ = 0;
    Handler handler_;
    std::map<int, Peer> peers_;
    int received_ = 0;
};
