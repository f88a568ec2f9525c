#pragma once

// Runs the `zibbo` command as a user would, for the tests of its options
// and of whole headless runs.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/audio/WavFile.h"
#include "platform/foundation/Base64.h"
#include "support/LoopbackServer.h"
#include "support/Spawn.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace maincommand {

namespace fs = std::filesystem;

// The zibbo command under test: this build's own, or the one named by
// ZB_ZIBBO_BIN (the test command runs these tests against the optimised
// build too).
inline const char* zibboBin() {
    const char* named = std::getenv("ZB_ZIBBO_BIN");
    return named && *named ? named : ZIBBO_BIN;
}

// Starts the command `all` (its first word looked up on PATH when it has no
// slash) with this process's environment and `extraEnv` over it, its output
// and errors into `out`; answers the process id.
inline pid_t spawnCommand(std::vector<std::string> all, const fs::path& out,
                          const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool overridden = false;
        for (const auto& x : extraEnv) overridden = overridden || v.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
        if (!overridden) env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return zbtest::spawnWithOutput(std::move(all), std::move(env), out.string());
}

// Whether the runs a test starts get fresh homes (FreshHomes).
inline bool& freshHomesWanted() {
    static bool fresh = false;
    return fresh;
}

// While it lives, a home that a run names and that does not exist yet is
// left for the run to make, first-run preparation and all: the tests whose
// subject is that start hold one.
class FreshHomes {
public:
    FreshHomes() : was_(freshHomesWanted()) { freshHomesWanted() = true; }
    ~FreshHomes() { freshHomesWanted() = was_; }
    FreshHomes(const FreshHomes&) = delete;
    FreshHomes& operator=(const FreshHomes&) = delete;

private:
    bool was_;
};

// What the first-run preparation leaves in a home, its sounds and frames
// with their records: made once in this process by a run of the zibbo under
// test, in a folder that goes with the process. Empty when that run failed
// (the test that asked is failed; its runs then prepare their homes
// themselves).
inline const fs::path& preparedDocuments() {
    static zbtest::TempDir dir;
    static const fs::path documents = [] {
        const fs::path home = dir.path() / "home";
        const fs::path said = dir.path() / "said.txt";
        int status = 0;
        const pid_t pid = spawnCommand({zibboBin(), "--headless", "--fast", "--seconds", "1", "--home", home.string(),
                                        "--config", ZIBBO_CONFIG},
                                       said);
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            zbtest::readFile(said).find("first-run preparation: ran\n") == std::string::npos) {
            ADD_FAILURE() << "the run that prepares the tests' homes failed:\n" << zbtest::readFile(said);
            return fs::path();
        }
        // Only what the preparation made stays.
        const fs::path kept = dir.path() / "Documents";
        std::error_code ec;
        fs::create_directories(kept, ec);
        for (const char* name : {"Animations", "Sounds"})
            if (!ec) fs::rename(home / "Documents" / name, kept / name, ec);
        if (ec) {
            ADD_FAILURE() << "cannot keep what the run prepared for the tests' homes: " << ec.message();
            return fs::path();
        }
        return kept;
    }();
    return documents;
}

// Copies what the first-run preparation made (preparedDocuments) into
// `documents`, a home's Documents folder that may exist but holds no sounds
// or frames yet: the files with their times as their records name them.
inline void copyPrepared(const fs::path& documents) {
    const fs::path& from = preparedDocuments();
    if (from.empty()) return;
    std::error_code ec;
    fs::create_directories(documents, ec);
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = documents / it->path().lexically_relative(from);
        if (it->is_directory(ec)) {
            fs::create_directory(target, ec);
        } else if (fs::copy_file(it->path(), target, ec)) {
            const auto time = it->last_write_time(ec);
            if (!ec) fs::last_write_time(target, time, ec);
        }
        if (ec) break;
    }
    if (ec) ADD_FAILURE() << "cannot copy the prepared home into " << documents << ": " << ec.message();
}

// Makes `home`, which does not exist or has no Documents, a home an earlier
// start prepared: the prepared sounds and frames (copyPrepared), and
// nothing else (no preferences: the first start's questions are still
// asked). Anything in the way leaves `home` to the run.
inline void preparedHome(const fs::path& home) {
    if (preparedDocuments().empty()) return;
    std::error_code ec;
    const fs::path to = home / "Documents";
    if (!fs::create_directories(to, ec) || ec) return;
    copyPrepared(to);
}

// Before a run on `home`: a home that does not exist yet, or a folder
// that has no Documents yet (a test planted something else in it), starts
// prepared (preparedHome) unless the test holds FreshHomes: the runs of
// the tests begin where a user's second start does, without the first-run
// preparation's work.
inline void startPrepared(const fs::path& home) {
    if (freshHomesWanted() || home.empty()) return;
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(home, ec).type();
    if (type == fs::file_type::not_found ||
        (type == fs::file_type::directory &&
         fs::symlink_status(home / "Documents", ec).type() == fs::file_type::not_found))
        preparedHome(home);
}

// Starts zibbo with `args`, its output into `out`; answers the process id.
// The home the args name starts prepared (startPrepared) unless the run is
// given resources of its own.
inline pid_t start(const std::vector<std::string>& args, const fs::path& out, const std::vector<std::string>& extraEnv = {}) {
    // A run on resources of the test's own prepares from those.
    const bool ownResources = std::any_of(extraEnv.begin(), extraEnv.end(),
                                          [](const std::string& v) { return v.rfind("ZIBBO_RESOURCES=", 0) == 0; });
    if (!ownResources)
        for (auto arg = args.begin(); arg != args.end() && std::next(arg) != args.end(); ++arg)
            if (*arg == "--home") startPrepared(*std::next(arg));
    std::vector<std::string> all{zibboBin()};
    all.insert(all.end(), args.begin(), args.end());
    return spawnCommand(std::move(all), out, extraEnv);
}

// The example configuration with the REST host and the ad networks on the
// sandbox's port.
inline std::string sandboxConfig(int port) {
    std::string text = zbtest::readFile(ZIBBO_CONFIG);
    const std::string to = "127.0.0.1:" + std::to_string(port);
    for (const std::string from : {"127.0.0.1:8401", "127.0.0.1:8405"})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// The decoded text parts of a message the mail sheet wrote.
inline std::string mailText(const std::string& eml) {
    std::string out = eml;
    const std::string marker = "Content-Transfer-Encoding: base64";
    for (size_t at = eml.find(marker); at != std::string::npos; at = eml.find(marker, at + 1)) {
        size_t from = eml.find("\n\n", at);
        const size_t crlf = eml.find("\r\n\r\n", at);
        if (crlf != std::string::npos && (from == std::string::npos || crlf < from)) from = crlf;
        if (from == std::string::npos) break;
        const size_t end = eml.find("--", from);
        std::string encoded = eml.substr(from, end == std::string::npos ? std::string::npos : end - from);
        std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
        out += foundation::base64Decode(encoded).value_or("");
    }
    return out;
}

// One snapshot file of a run and the app second it was taken at.
struct ShotFile {
    double at = 0;
    fs::path path;
};

// The snapshots in `shots` in time order.
inline std::vector<ShotFile> snapshots(const fs::path& shots) {
    std::vector<ShotFile> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(shots, ec)) {
        const std::string name = e.path().filename().string();
        const auto t = name.find("-t");
        if (t != std::string::npos) out.push_back({std::atof(name.c_str() + t + 2), e.path()});
    }
    std::sort(out.begin(), out.end(), [](const ShotFile& a, const ShotFile& b) { return a.at < b.at; });
    return out;
}

// Whether a snapshot in `shots` was taken between `from` and `to` app
// seconds: the window changed then.
inline bool shotBetween(const fs::path& shots, double from, double to) {
    for (const auto& shot : snapshots(shots))
        if (shot.at >= from && shot.at <= to) return true;
    return false;
}

// The summary's "exit status: 1 (...)" line, the reasons for a failed run
// (none when the summary has no such line).
inline std::optional<std::string> failedStatusLine(const std::string& summary) {
    const auto at = summary.find("exit status: 1 (");
    if (at == std::string::npos) return std::nullopt;
    return summary.substr(at, summary.find('\n', at) - at);
}

// The snapshot that shows the window as it was at `at` app seconds: the last
// one taken by then (none when there is none).
inline std::optional<ShotFile> shotAt(const fs::path& shots, double at) {
    std::optional<ShotFile> found;
    for (const auto& shot : snapshots(shots))
        if (shot.at <= at) found = shot;
    return found;
}

// Whether the started command `pid` has ended (finish() still reaps it).
inline bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Waits until `state` holds while the started command `pid` runs: false
// once it has ended without (or after ten minutes, the longest any of these
// runs lasts).
inline bool waitWhileRunning(pid_t pid, const std::function<bool()>& state) {
    return zbtest::waitUntil([&] { return state() || hasEnded(pid); }, 600) && state();
}

// Waits up to `timeoutMs` for an event of `wanted` on the microphone file
// that `watch` (an inotify descriptor) watches with `wanted` and
// IN_CLOSE_NOWRITE: one that comes after the start's look at the file,
// which reads its header and closes it before the app runs, so one of the
// app's microphone. Whether one came.
inline bool awaitMicrophoneEvent(int watch, std::uint32_t wanted, int timeoutMs) {
    bool looked = false;
    alignas(inotify_event) char events[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd ready{watch, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) != 1) return false;
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got <= 0) return false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (looked && (event->mask & wanted)) return true;
            if (event->mask & IN_CLOSE_NOWRITE) looked = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

inline int finish(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A microphone file of `seconds` of silence, silence.wav in `dir`.
inline fs::path silenceOf(const fs::path& dir, int seconds) {
    const fs::path path = dir / "silence.wav";
    const std::vector<std::int16_t> quiet(static_cast<std::size_t>(11025 * seconds), 0);
    EXPECT_TRUE(audio::writeWav16(path, quiet.data(), quiet.size(), 11025, 1).hasValue());
    return path;
}

// A first run on `home` (headless, 4 app seconds as fast as they go, `mic`
// its microphone) whose first-start questions are answered as
// first-start.txt answers them, its output and summary under `dir`: the
// home is then prepared and asks nothing more. Fails with what the run
// said when it did not end with 0.
inline testing::AssertionResult answeredFirstRun(const fs::path& home, const fs::path& mic, const fs::path& dir) {
    const fs::path said = dir / "prepare.txt";
    const int status = finish(start({"--headless", "--fast", "--seconds", "4", "--home", home.string(), "--config",
                                     ZIBBO_CONFIG, "--mic", mic.string(), "--out", (dir / "out-prepare").string(),
                                     "--touches", std::string(ZIBBO_RESOURCES) + "/first-start.txt"},
                                    said));
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the first run ended with " << status << "\n" << zbtest::readFile(said);
}

// The touches of a run's script as its touches.log tells them, in the order
// they were sent or given up: the app second, the script line, and whether
// it was sent.
struct LoggedTouch {
    double at = 0;
    int line = 0;
    bool sent = false;
};

inline std::vector<LoggedTouch> touchesLog(const fs::path& outDir) {
    std::vector<LoggedTouch> touches;
    std::istringstream lines(zbtest::readFile(outDir / "touches.log"));
    for (std::string line; std::getline(lines, line);) {
        LoggedTouch t;
        char what[16] = {};
        if (std::sscanf(line.c_str(), "%lf s line %d %15s", &t.at, &t.line, what) != 3) continue;
        t.sent = std::string(what) == "sent";
        touches.push_back(t);
    }
    return touches;
}

// When the touch of script line `line` was sent (none: it was not).
inline std::optional<double> sentAt(const std::vector<LoggedTouch>& touches, int line) {
    for (const auto& t : touches)
        if (t.line == line && t.sent) return t.at;
    return std::nullopt;
}

// Real seconds a window run goes on after its script's last touch: the
// screens settle and the journal notes what the touch started.
constexpr double kAfterTheLastTouchSeconds = 6;

// Runs zibbo as start() does, in a desktop window on the real clock, until
// the `touches` touches of its --touches script have been sent or given up
// (its --out folder `outDir` has them in touches.log), then
// kAfterTheLastTouchSeconds more; then asks it to end, as a user's
// termination request does (through the terminate path, with its summary).
// However slow the machine, the run sees its whole script. Answers the exit
// status.
inline int runWindowScript(std::vector<std::string> args, const fs::path& out, const std::vector<std::string>& env,
                           const fs::path& outDir, size_t touches) {
    // The longest any of these runs may last.
    args.insert(args.end(), {"--seconds", "600"});
    const pid_t pid = start(args, out, env);
    if (pid <= 0) return -1;
    // The log is read a few times a second, not at every look.
    auto nextRead = std::chrono::steady_clock::now();
    bool done = false;
    auto allTold = [&] {
        if (!done && std::chrono::steady_clock::now() >= nextRead) {
            done = touchesLog(outDir).size() >= touches;
            nextRead += std::chrono::milliseconds(200);
        }
        return done;
    };
    if (waitWhileRunning(pid, allTold))
        zbtest::waitUntil([&] { return hasEnded(pid); }, kAfterTheLastTouchSeconds);
    if (!hasEnded(pid)) ::kill(pid, SIGTERM);
    return finish(pid);
}

// The maker's REST, reporting and page host of a whole run, on loopback:
// it answers the phone's grid request with the document `grid` makes for
// the server's base URL, serves "/news/..." and "/grid/..." pages, any
// "/icons/..." path as a PNG, and takes every other request with an empty
// answer; `files` adds answers of its own to GETs of exact paths (path to
// body and content type). It notes every request ("METHOD path") in arrival
// order.
class MakerServer {
public:
    using GridMaker = std::function<nlohmann::json(const std::string& base)>;
    struct File {
        std::string body;
        std::string type;
    };

    explicit MakerServer(GridMaker grid, std::map<std::string, File> files = {}) : grid_(std::move(grid)) {
        auto& s = server_.server;
        // Noted before the answer goes out, so that a request the app has
        // had its answer to is in the log (a logger runs after the answer).
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            server_.record(req);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Post("/rest/fluffkins/v2/iPhone/", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(grid_(server_.url("")).dump(), "application/json");
        });
        s.Get(R"(/(news|grid)/.*\.html)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<html><body><h1>" + req.matches[1].str() +
                                "</h1><script>function iOSinit(){}</script></body></html>",
                            "text/html");
        });
        for (const auto& entry : files)
            s.Get(entry.first, [file = entry.second](const httplib::Request&, httplib::Response& res) {
                res.set_content(file.body, file.type);
            });
        const std::string png = zbtest::readFile(fs::path(ZIBBO_RESOURCES) / "Icon-60@2x.png");
        s.Get(R"(/icons/.*)", [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
        s.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        s.Post(R"(/.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        server_.start();
    }

    std::string base() const { return server_.url(""); }

    // The example configuration with every REST host on this server.
    void writeConfig(const fs::path& path) const {
        nlohmann::json config = nlohmann::json::parse(zbtest::readFile(ZIBBO_CONFIG));
        for (const char* host : {"primaryHost", "fallbackHost", "developmentHost"}) config["rest"][host] = server_.authority();
        zbtest::writeFile(path, config.dump(2));
    }

    std::vector<std::string> log() { return server_.log(); }

    // How many requests of `log` start with `prefix`.
    static int count(const std::vector<std::string>& log, const std::string& prefix) {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

private:
    GridMaker grid_;
    zbtest::LoopbackServer server_;
};

// The maker's full-page news item "n-100" for a grid document: its page and
// its close link on the maker's server at `base`.
inline nlohmann::json newsItem(const std::string& base) {
    return {{"timestamp", "100"},
            {"fullScreenNewsHtmlUrl", base + "/news/index.html"},
            {"newsId", "n-100"},
            {"reportingId", "rep"},
            {"appId", "kxpromoted"},
            {"closeUrl", base + "/close"}};
}

class MainCommandTest : public testing::Test {
protected:
    zbtest::TempDir dir_;
};

// One line of the summary's journal of screens:
// "screen: 8.05 s shown KxAboutViewController".
struct JournalEvent {
    double at = 0;
    bool shown = false;
    std::string what;
};
inline std::vector<JournalEvent> journalOf(const std::string& summary) {
    std::vector<JournalEvent> out;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        double at = 0;
        char what[16] = {};
        char name[128] = {};
        if (std::sscanf(line.c_str(), "screen: %lf s %15s %127s", &at, what, name) != 3) continue;
        out.push_back({at, std::string(what) == "shown", name});
    }
    return out;
}

// What lies beside `path` under "<its name>.damaged-...", where a start
// keeps what it found damaged or in the way.
inline std::vector<fs::path> keptAsideBeside(const fs::path& path) {
    std::vector<fs::path> kept;
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(path.filename().string() + ".damaged-", 0) == 0)
            kept.push_back(it->path());
    return kept;
}

}  // namespace maincommand

#endif
