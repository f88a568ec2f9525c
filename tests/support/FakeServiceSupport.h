#pragma once

// What the loopback fakes of outside services share: the record of the
// requests they have seen, their redirects and consent pages, and the main
// of a fake run by hand (the zibbo-fake-* tools).
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"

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

// A fake's command line, "[PORT] [FLAG]": `flagSet` when `flag` is there;
// any other argument is the port.
struct HandRunArguments {
    int port;
    bool flagSet = false;
};
inline HandRunArguments handRunArguments(int argc, char** argv, int defaultPort, const std::string& flag) {
    HandRunArguments out{defaultPort};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == flag) out.flagSet = true;
        else out.port = std::atoi(a.c_str());
    }
    return out;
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
