#include "Classes/app/EndSignalPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// The write end of the pipe that SIGINT and SIGTERM write a byte to; -1 once
// the pipe is closed.
volatile sig_atomic_t endSignalWriteFd = -1;
// The status the process ends with once its run has ended; -1 before.
volatile sig_atomic_t endSignalExitStatus = -1;
// The actions the two signals had before the handler was installed.
struct sigaction endSignalBefore[2];
constexpr int kEndSignals[2] = {SIGINT, SIGTERM};
// The read end of the pipe installEarly() made, until an EndSignalPipe takes
// it over; -1 when none waits.
int earlyReadFd = -1;

void onEndSignal(int) {
    if (const int status = endSignalExitStatus; status >= 0) ::_exit(status);
    const int saved = errno;
    const char byte = 1;
    if (const int fd = endSignalWriteFd; fd >= 0) {
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;  // a full pipe already says it
    }
    errno = saved;
}

}  // namespace

void EndSignalPipe::installEarly() {
    if (earlyReadFd >= 0) return;
    EndSignalPipe early;
    earlyReadFd = std::exchange(early.readFd_, -1);
    early.installed_ = false;  // the handler stays for the next one
}

EndSignalPipe::EndSignalPipe() {
    if (earlyReadFd >= 0) {
        readFd_ = std::exchange(earlyReadFd, -1);
        installed_ = true;
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    readFd_ = fds[0];
    endSignalWriteFd = fds[1];
    endSignalExitStatus = -1;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t ending;
    sigemptyset(&ending);
    for (int i = 0; i < 2; ++i) {
        ::sigaction(kEndSignals[i], nullptr, &endSignalBefore[i]);
        if (endSignalBefore[i].sa_handler == SIG_IGN) continue;  // ignored from the start: it stays so
        ::sigaction(kEndSignals[i], &action, nullptr);
        sigaddset(&ending, kEndSignals[i]);
    }
    installed_ = true;
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

EndSignalPipe::~EndSignalPipe() {
    close();
    if (!installed_ || ending_) return;
    for (int i = 0; i < 2; ++i) ::sigaction(kEndSignals[i], &endSignalBefore[i], nullptr);
}

void EndSignalPipe::watch(foundation::RunLoop& loop, std::function<void()> signalled) {
    if (readFd_ < 0) return;
    loop_ = &loop;
    watch_ = loop.watchFd(readFd_, POLLIN, [fd = readFd_, signalled = std::move(signalled)](short) {
        char bytes[16];
        bool any = false;
        while (::read(fd, bytes, sizeof bytes) > 0) any = true;
        if (any) signalled();
    });
}

void EndSignalPipe::close() {
    if (watch_) loop_->unwatchFd(watch_);
    watch_ = 0;
    if (readFd_ < 0) return;
    const int writeFd = endSignalWriteFd;
    endSignalWriteFd = -1;
    // A handler on another thread may have read the number before and write
    // to it still, so the number stays taken: by /dev/null, where such a
    // byte goes unseen, never by a file opened later. Should /dev/null not
    // open, the write end stays open instead.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup3(null, writeFd, O_CLOEXEC);
        ::close(null);
    }
    ::close(readFd_);
    readFd_ = -1;
}

void EndSignalPipe::endWith(int status) {
    if (!installed_) return;
    ending_ = true;
    endSignalExitStatus = status;
}
