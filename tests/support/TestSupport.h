#pragma once

#include <filesystem>
#include <string>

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

// A loopback port that nothing listens on (one the system just handed out
// and took back): a server as it is once stopped. WebKit does not even try
// the well-known low ports, so tests use this one instead.
int closedLoopbackPort();

}  // namespace zbtest
