/*
 * Starts one Xvfb child for the whole process, waits until it reports its display number and
 * points DISPLAY at it; a static object stops the child at exit.
 */
#include "web/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace webtest {

namespace {

struct Server {
    pid_t pid = -1;
    bool tried = false;
    bool running = false;
    ~Server() {
        // Without a child pid stays -1, and kill(-1) would signal every process the user may
        // signal. Waiting afterwards leaves no zombie.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

Server server;

}  // namespace

bool startXvfb() {
    // One attempt per process: a failed start is remembered as well and returns false without
    // trying again.
    if (server.tried) return server.running;
    server.tried = true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(fds[1], 3);  // the display number comes back on fd 3
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24", nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    // Stored before the wait, so the server is stopped at exit even if its number never arrives.
    server.pid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Waiting for a child process to come up, not for time to pass.
    while (::poll(&p, 1, 10000) > 0) {
        char buf[16];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // Zero means the pipe was closed, for example because Xvfb could not be executed.
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        // The number may come in pieces; the newline marks its end.
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // Nothing came within the ten seconds or before the pipe closed. Otherwise "99\n" is now "99"
    // and DISPLAY becomes ":99".
    if (number.empty()) return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    server.running = true;
    return true;
}

}  // namespace webtest

// GTK, fontconfig and WebKit keep process-wide allocations until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3\nleak:libgdk-3\nleak:libwebkit2gtk\nleak:libjavascriptcoregtk\nleak:libglib-2.0\n"
           "leak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\nleak:libpango\nleak:libharfbuzz\n"
           "leak:libsoup\nleak:libdbus\nleak:libcairo\nleak:libX11\nleak:libEGL\nleak:libepoxy\nleak:libgstreamer\n";
}

