#include "Classes/app/EndSignalPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// The write end of the pipe that SIGINT and SIGTERM write a byte to.
volatile sig_atomic_t endSignalWriteFd = -1;

void onEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (endSignalWriteFd >= 0) {
        const ssize_t written = ::write(endSignalWriteFd, &byte, 1);
        (void)written;  // a full pipe already says it
    }
    errno = saved;
}

}  // namespace

EndSignalPipe::EndSignalPipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    readFd_ = fds[0];
    endSignalWriteFd = fds[1];
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

EndSignalPipe::~EndSignalPipe() { close(); }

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
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    endSignalWriteFd = -1;
    ::close(readFd_);
    readFd_ = -1;
}
