#pragma once

// A cpp-httplib server on 127.0.0.1 and a port the system picks, run on its
// own thread for one test. Handlers may hold their answer back until the test
// opens a gate.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>


namespace zbtest {

class Gate {
public:
    // Blocks until `name` (or everything) is opened, or 20 s pass.
    void wait(const std::string& name) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return all_ || open_.count(name) != 0; });
        --waiting_;
    }
    void open(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.insert(name);
        cv_.notify_all();
    }
    void openAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        all_ = true;
        cv_.notify_all();
    }
    int waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::set<std::string> open_;
    bool all_ = false;
    int waiting_ = 0;
};

class LoopbackServer {
public:
    LoopbackServer() {
        server.new_task_queue = [] { return new httplib::ThreadPool(40); };
        // One request per connection, announced with "Connection: close", so
        // that stopping never waits on an idle client connection.
        server.set_keep_alive_max_count(1);
    }
    ~LoopbackServer() { stop(); }

    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // Bound already: connections wait in the backlog until it accepts.
        // Looked at with a rest between looks (nothing signals it); the
        // bound only keeps a listen that failed from hanging the program.
        // (The benchmarks share this header, without the tests' support.)
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!server.is_running() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        gate.openAll();
        if (thread_.joinable()) {
            server.stop();
            thread_.join();
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::string authority() const { return "127.0.0.1:" + std::to_string(port); }

    // Requests seen, in arrival order ("METHOD path").
    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(req.method + " " + req.path);
        ++hits_;
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    int hits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits_;
    }

    httplib::Server server;
    Gate gate;
    int port = 0;

private:
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> log_;
    int hits_ = 0;
};

// Handlers that answer ranges themselves keep the server from slicing again.
inline void takeOverRanges(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

}  // namespace zbtest
