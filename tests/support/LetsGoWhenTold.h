#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace zbtest {

// Another holder of a lock, on a thread of its own, that lets go once told:
// a test tells it when the wait under test says that it waits. Its end tells
// it too and joins, however the test ended.
class LetsGoWhenTold {
public:
    explicit LetsGoWhenTold(std::function<void()> letGo)
        : thread_([this, letGo = std::move(letGo)] {
              {
                  std::unique_lock<std::mutex> lock(mutex_);
                  changed_.wait(lock, [this] { return told_; });
              }
              letGo();
          }) {}
    ~LetsGoWhenTold() {
        tell();
        thread_.join();
    }
    LetsGoWhenTold(const LetsGoWhenTold&) = delete;
    LetsGoWhenTold& operator=(const LetsGoWhenTold&) = delete;

    void tell() {
        std::lock_guard<std::mutex> lock(mutex_);
        told_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool told_ = false;
    std::thread thread_;
};

}  // namespace zbtest
