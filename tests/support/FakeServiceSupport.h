#pragma once

// What the loopback fakes of outside services share: the record of the
// requests they have seen, their redirects and consent pages, and the main
// of a fake run by hand (the zibbo-fake-* tools).
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "platform/foundation/ErrorOr.h"

namespace zbtest {

// The requests a fake has seen, in arrival order, each in the fake's own
// record form (with at least `path`). Written from the server's threads.
template <class Record>
class RequestRecords {
public:
    void add(Record record) {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(std::move(record));
    }
    std::vector<Record> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    // The records whose path is `path`.
    std::vector<Record> withPath(const std::string& path) const {
        std::vector<Record> out;
        for (auto& r : all())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // The records whose path begins with `prefix`.
    std::vector<Record> withPathPrefix(const std::string& prefix) const {
        std::vector<Record> out;
        for (auto& r : all())
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

inline void redirectTo(httplib::Response& res, const std::string& location) {
    res.status = 302;
    res.set_header("Location", location);
}

// A service's page asking the user to let the app in, with an "allow" and a
// "deny" link.
inline std::string consentPage(const std::string& title, const std::string& heading, const std::string& line,
                               const std::string& allowPath, const std::string& denyPath) {
    return "<html><head><title>" + title + "</title></head><body style=\"font-family:sans-serif\"><h2>" + heading +
           "</h2><p>" + line + "</p><p><a id=\"allow\" href=\"" + allowPath +
           "\">Allow</a> &nbsp; <a id=\"deny\" href=\"" + denyPath + "\">Deny</a></p></body></html>";
}

// A fake's command line, "[PORT] [FLAG]" or "--help": `flagSet` when
// `flag` is there, `help` when --help (or -h) is; a port is a number from 1
// to 65535. Any other word, or a second port, is refused saying which.
struct HandRunArguments {
    int port;
    bool flagSet = false;
    bool help = false;
};
inline constexpr const char* kHandRunErrorDomain = "zbtest.handrun";
enum HandRunErrorCode { kHandRunUnknownArgument = 1 };
inline foundation::ErrorOr<HandRunArguments> handRunArguments(const std::vector<std::string>& args, int defaultPort,
                                                              const std::string& flag) {
    HandRunArguments out{defaultPort};
    bool portGiven = false;
    auto refused = [](const std::string& why) {
        return foundation::Error{kHandRunErrorDomain, kHandRunUnknownArgument, why};
    };
    for (const std::string& a : args) {
        if (a == flag) {
            out.flagSet = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (!a.empty() && a.size() <= 5 && a.find_first_not_of("0123456789") == std::string::npos) {
            const int port = std::atoi(a.c_str());
            if (port < 1 || port > 65535) return refused("port " + a + " is not from 1 to 65535");
            if (portGiven) return refused("a second port " + a);
            out.port = port;
            portGiven = true;
        } else if (a.rfind('-', 0) == 0) {
            return refused("unknown option " + a);
        } else {
            return refused(a + " is neither " + flag + " nor a port (a number from 1 to 65535)");
        }
    }
    return out;
}

// The command line of the fake `tool` (default port `defaultPort`, its one
// option `flag`) read for its main: none when it is to serve on
// `arguments`; else the exit status, once the usage is printed (--help: on
// the output, 0) or why the command line is refused with the usage (on the
// error output, 2).
inline std::optional<int> readHandRunArguments(int argc, char** argv, const std::string& tool, int defaultPort,
                                               const std::string& flag, HandRunArguments& arguments) {
    const std::string usage = "usage: " + tool + " [PORT] [" + flag + "]   (PORT: 1 to 65535, default " +
                              std::to_string(defaultPort) + ")\n";
    auto read = handRunArguments(std::vector<std::string>(argv + 1, argv + argc), defaultPort, flag);
    if (read.isError()) {
        std::fprintf(stderr, "%s: %s\n%s", tool.c_str(), read.error().message.c_str(), usage.c_str());
        return 2;
    }
    if (read.value().help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    arguments = read.releaseValue();
    return std::nullopt;
}

// Serves `server` on 127.0.0.1:`port` until the process is stopped, once
// bound saying "<what> on http://127.0.0.1:<port><note>", printing every
// request (method and path only). Answers the exit status: 1 when the port
// cannot be had.
inline int serveByHand(LoopbackServer& server, int port, const std::string& what, const std::string& note = "") {
    server.port = port;
    server.server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::printf("%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        std::fflush(stdout);
    });
    // Said once the port is bound: a client that reads the line finds it.
    if (!server.server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s on http://127.0.0.1:%d%s\n", what.c_str(), port, note.c_str());
    std::fflush(stdout);
    return server.server.listen_after_bind() ? 0 : 1;
}

}  // namespace zbtest
