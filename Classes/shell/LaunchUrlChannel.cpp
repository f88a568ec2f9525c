#include "Classes/shell/LaunchUrlChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

// The socket's address; none when the path does not fit one.
std::optional<sockaddr_un> addressOf(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return addr;
}

// Connects to the socket at `addr`: the descriptor, or -1 with errno set;
// `timeout`, when given, bounds every wait of the socket, connect() too.
int connectTo(const sockaddr_un& addr, const timeval* timeout = nullptr) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (timeout) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, timeout, sizeof *timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, timeout, sizeof *timeout);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The longest answer line a listener sends, and a sender reads.
constexpr std::size_t kMaxAnswerBytes = 1024;

// `text` as one line of an answer, or of what a sender shows of one:
// control characters become spaces, and it ends before kMaxAnswerBytes.
std::string answerLine(const std::string& text) {
    std::string line = text.substr(0, kMaxAnswerBytes - 32);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

}  // namespace

foundation::ErrorOr<void> LaunchUrlChannel::checkUrl(const std::string& url) {
    auto refused = [](const std::string& why) { return foundation::Error{kErrorDomain, 0, why}; };
    if (url.empty()) return refused("the URL is empty");
    if (url.size() > kMaxUrlBytes) return refused("the URL is longer than " + std::to_string(kMaxUrlBytes) + " bytes");
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return refused("the URL holds control characters");
    return {};
}

foundation::ErrorOr<LaunchUrlChannel::SendResult> LaunchUrlChannel::send(const fs::path& home, const std::string& url,
                                                                          double timeoutSeconds) {
    auto refused = [](const std::string& why) { return foundation::Error{kErrorDomain, 0, why}; };
    ZB_TRY(checkUrl(url));
    const fs::path path = home / kSocketName;
    auto addr = addressOf(path);
    // A home whose path is too long for a socket has no instance listening.
    if (!addr) return SendResult{};
    // Only a socket of this user, not a link, is the instance: the URL may
    // carry a login's token, and whatever sits at the name would receive it.
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT) return SendResult{};
        return refused(std::string("cannot look at ") + path.string() + ": " + std::strerror(errno));
    }
    if (S_ISLNK(before.st_mode) || (S_ISSOCK(before.st_mode) && before.st_uid != ::geteuid()))
        return refused(path.string() + " is not a socket of this user; the URL was not sent");
    if (!S_ISSOCK(before.st_mode)) return SendResult{};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeoutSeconds);
    tv.tv_usec = static_cast<suseconds_t>((timeoutSeconds - static_cast<double>(tv.tv_sec)) * 1e6);
    // The timeout also bounds the wait in connect() while the instance's
    // listen queue is full.
    int fd = connectTo(*addr, &tv);
    if (fd < 0) {
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK) return SendResult{};
        return refused(std::string("cannot reach the running instance: ") + std::strerror(errno));
    }
    // The file connected to is the one looked at, and a process of this
    // user listens on it.
    const auto after = foundation::FileIdentity::at(path, foundation::FileIdentity::Links::Own);
    ucred cred{};
    socklen_t credLength = sizeof cred;
    if (after.isError() || *after != foundation::FileIdentity::of(before) ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLength) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        return refused(path.string() + " is not a socket of this user; the URL was not sent");
    }
    // The answer comes once the instance's main loop has handed the URL on;
    // it is waited for until the deadline, whatever the instance sends.
    std::string reply;
    bool timedOut = false;
    if (writeAll(fd, url) && ::shutdown(fd, SHUT_WR) == 0) {
        char buffer[256];
        while (reply.size() <= kMaxAnswerBytes) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{fd, POLLIN, 0};
            const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) timedOut = true;
            if (polled <= 0) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (reply == "ok\n") return SendResult{SendResult::Outcome::Handed, {}};
    const std::string line = answerLine(reply.substr(0, reply.find('\n')));
    for (const auto& [prefix, outcome] : {std::pair{"taken: ", SendResult::Outcome::Taken},
                                          std::pair{"left alone: ", SendResult::Outcome::LeftAlone}}) {
        const std::string start = prefix;
        if (line.rfind(start, 0) == 0) return SendResult{outcome, line.substr(start.size())};
    }
    if (reply.empty() && timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds);
        return refused(std::string("the running instance did not answer within ") + seconds +
                       " s; it may still take the URL");
    }
    if (reply.empty()) return refused("the running instance did not answer");
    return refused("the running instance answered: " + line);
}

foundation::ErrorOr<std::unique_ptr<LaunchUrlChannel>> LaunchUrlChannel::listen(const fs::path& home,
                                                                                 Handler handler) {
    auto error = [](long code, const std::string& message) { return foundation::Error{kErrorDomain, code, message}; };
    const fs::path path = home / kSocketName;
    const fs::path temporary = home / (std::string(".") + kSocketName + "." + std::to_string(::getpid()));
    auto addr = addressOf(path);
    auto tempAddr = addressOf(temporary);
    if (!addr || !tempAddr) return error(1, "the app home's path is too long for a socket: " + path.string());

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return error(2, path.string() + " is not a socket; it is left alone");
        int fd = connectTo(*addr);
        if (fd >= 0) {
            ::close(fd);
            return error(3, "another instance is running on this home");
        }
        if (errno != ECONNREFUSED) return error(4, std::string("cannot look at ") + path.string() + ": " + std::strerror(errno));
        // Left behind by an instance that ended without removing it.
        ::unlink(path.c_str());
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return error(5, std::string("cannot make a socket: ") + std::strerror(errno));
    ::unlink(temporary.c_str());
    // Bound under a temporary name and made private before it takes its
    // name: nobody else can ever connect, and of two instances starting at
    // once only one gets the name (link() does not replace).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*tempAddr), sizeof *tempAddr) != 0 ||
        ::chmod(temporary.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return error(5, "cannot listen on " + path.string() + ": " + why);
    }
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int linkErrno = errno;
    struct stat made {};
    if (linked == 0) ::lstat(path.c_str(), &made);
    ::unlink(temporary.c_str());
    if (linked != 0) {
        ::close(fd);
        if (linkErrno == EEXIST) return error(3, "another instance is running on this home");
        return error(5, "cannot listen on " + path.string() + ": " + std::strerror(linkErrno));
    }

    std::unique_ptr<LaunchUrlChannel> channel(new LaunchUrlChannel());
    channel->path_ = path;
    channel->fd_ = fd;
    channel->identity_ = foundation::FileIdentity::of(made);
    channel->handler_ = std::move(handler);
    LaunchUrlChannel* raw = channel.get();
    channel->watch_ = foundation::RunLoop::main().watchFd(fd, POLLIN, [raw](short) { raw->accept(); });
    return channel;
}

LaunchUrlChannel::~LaunchUrlChannel() {
    auto& loop = foundation::RunLoop::main();
    for (auto& [fd, peer] : peers_) {
        loop.unwatchFd(peer.watch);
        ::close(fd);
    }
    if (watch_) loop.unwatchFd(watch_);
    if (fd_ >= 0) {
        // Removed only while it is still this instance's socket file.
        const auto there = foundation::FileIdentity::at(path_, foundation::FileIdentity::Links::Own);
        if (there.hasValue() && *there == identity_) ::unlink(path_.c_str());
        ::close(fd_);
    }
}

void LaunchUrlChannel::accept() {
    auto& loop = foundation::RunLoop::main();
    for (;;) {
        if (peers_.size() >= kMaxConnections) {
            // Full: the next sender stays in the listen queue until a slot
            // frees, or until a silent sender has to give its slot up.
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0) return;
            if (!makeRoom()) {
                pauseAccepting();
                return;
            }
            continue;
        }
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        Peer& peer = peers_[fd];
        peer.fd = fd;
        peer.since = loop.now();
        peer.watch = loop.watchFd(fd, POLLIN, [this, fd](short) { readFrom(fd); });
        loop.performAfter(this, "peer-" + std::to_string(fd), kReadTimeout,
                          [this, fd] { finish(fd, "refused: the URL did not come in time\n"); });
    }
}

bool LaunchUrlChannel::makeRoom() {
    auto oldest = peers_.begin();
    for (auto it = peers_.begin(); it != peers_.end(); ++it)
        if (it->second.since < oldest->second.since) oldest = it;
    if (oldest == peers_.end()) return true;
    if (foundation::RunLoop::main().now() - oldest->second.since < kBusyReadTimeout) return false;
    const int fd = oldest->first;
    // What it has sent by now counts; a sender that has finished is served.
    readFrom(fd);
    finish(fd, "refused: the URL did not come in time\n");
    return true;
}

void LaunchUrlChannel::pauseAccepting() {
    auto& loop = foundation::RunLoop::main();
    if (watch_) loop.unwatchFd(watch_);
    watch_ = 0;
    double oldest = loop.now();
    for (const auto& [fd, peer] : peers_) oldest = std::min(oldest, peer.since);
    const double wait = std::max(0.0, oldest + kBusyReadTimeout - loop.now());
    loop.performAfter(this, "make-room", wait, [this] { resumeAccepting(); });
}

void LaunchUrlChannel::resumeAccepting() {
    auto& loop = foundation::RunLoop::main();
    loop.cancelPrevious(this, "make-room");
    if (!watch_) watch_ = loop.watchFd(fd_, POLLIN, [this](short) { accept(); });
}

void LaunchUrlChannel::readFrom(int fd) {
    auto it = peers_.find(fd);
    if (it == peers_.end()) return;
    Peer& peer = it->second;
    char buffer[1024];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) {
            finish(fd, "");
            return;
        }
        if (n == 0) break;
        peer.data.append(buffer, static_cast<size_t>(n));
        if (peer.data.size() > kMaxUrlBytes) {
            finish(fd, "refused: the URL is longer than " + std::to_string(kMaxUrlBytes) + " bytes\n");
            return;
        }
    }
    const std::string url = std::move(peer.data);
    if (url.empty()) {
        // A later start looking whether an instance listens here (listen())
        // connects and leaves without a byte: no URL, nothing to answer.
        finish(fd, "");
        return;
    }
    if (auto checked = checkUrl(url); checked.isError()) {
        foundation::Log::write("A launch URL from another start was refused: " + checked.error().message);
        finish(fd, "refused: " + checked.error().message + "\n");
        return;
    }
    ++received_;
    // No peer any more while the handler runs: whatever the handler does
    // meanwhile (a nested loop, a timeout), the answer goes to this sender.
    release(fd);
    const Answer answer = handler_ ? handler_(url) : Answer{false, "this instance takes no URLs"};
    writeAll(fd, std::string(answer.taken ? "taken: " : "left alone: ") + answerLine(answer.note) + "\n");
    ::close(fd);
}

void LaunchUrlChannel::finish(int fd, const std::string& reply) {
    if (peers_.find(fd) == peers_.end()) return;
    release(fd);
    if (!reply.empty()) writeAll(fd, reply);
    ::close(fd);
}

void LaunchUrlChannel::release(int fd) {
    auto it = peers_.find(fd);
    if (it == peers_.end()) return;
    auto& loop = foundation::RunLoop::main();
    loop.cancelPrevious(this, "peer-" + std::to_string(fd));
    loop.unwatchFd(it->second.watch);
    peers_.erase(it);
    // A slot is free again for a sender waiting in the listen queue.
    if (!watch_ && fd_ >= 0) resumeAccepting();
}
