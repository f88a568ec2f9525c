/*
 * Gives tests temporary folders, simple file access and a bounded wait. A temp folder or loopback
 * port that cannot be had throws, while a file or folder that cannot be read gives an empty or
 * shorter result. Only TempDir owns anything past a call: its folder.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace zbtest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zbtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in this buffer, so pattern then holds the real
    // path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path sourceDir() {
    if (const char* s = std::getenv("ZB_SOURCE_DIR"); s && *s) return s;
    return ZB_SOURCE_DIR;
}

fs::path binaryDir() {
    if (const char* s = std::getenv("ZB_BINARY_DIR"); s && *s) return s;
    return ZB_BINARY_DIR;
}

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A missing file and an empty one both end up as an empty string.
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    // The port stays 0, so bind lets the system pick one and getsockname reads it back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("no loopback port to be had");
    return ntohs(addr.sin_port);
}

bool waitUntil(const std::function<bool()>& state, double seconds, const std::function<void()>& meanwhile) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Runs before the look, so its effects count at once; state is looked at even when seconds
        // is 0.
        if (meanwhile) meanwhile();
        if (state()) return true;
        if (std::chrono::steady_clock::now() >= bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace zbtest
