#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zbtest {

// A fresh folder under the system's temp folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The repository's source folder (for checked-in fixtures).
std::filesystem::path sourceDir();
// The build folder (generated resources live in its "resources" folder).
std::filesystem::path binaryDir();

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);
// The names in a folder, sorted (none when it cannot be read).
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// A loopback port that nothing listens on (one the system just handed out
// and took back): a server as it is once stopped. WebKit does not even try
// the well-known low ports, so tests use this one instead.
int closedLoopbackPort();

// Waits for a state another thread brings about that gives no signal of its
// own: looks at `state` until it holds, doing `meanwhile` (when given, e.g.
// serving the main loop) and resting a millisecond between looks, so that
// the thread it waits for gets the core. Answers false only when `seconds` of
// real time pass first: a bound for a state that never comes, which any
// machine, however loaded, reaches long before.
bool waitUntil(const std::function<bool()>& state, double seconds = 120,
               const std::function<void()>& meanwhile = nullptr);

}  // namespace zbtest
