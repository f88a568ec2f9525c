#include "platform/foundation/Bundle.h"

#include <mutex>

namespace foundation {
namespace {
std::mutex gMutex;
}

Bundle& Bundle::main() {
    static Bundle* bundle = new Bundle();
    return *bundle;
}

Bundle::Bundle() {
    info_ = {
        {"CFBundleIdentifier", "com.vandrel.zibbo"},
        {"CFBundleVersion", "1.0"},
        {"CFBundleShortVersionString", "1.0"},
        {"CFBundleName", "Zibbo"},
    };
}

std::string Bundle::identifier() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return info_.value("CFBundleIdentifier", std::string());
}

std::string Bundle::version() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return info_.value("CFBundleVersion", std::string());
}

nlohmann::json Bundle::info() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return info_;
}

void Bundle::setInfo(const nlohmann::json& info) {
    std::lock_guard<std::mutex> lock(gMutex);
    info_ = info;
}

void Bundle::setInfoValue(const std::string& key, const nlohmann::json& value) {
    std::lock_guard<std::mutex> lock(gMutex);
    info_[key] = value;
}

}  // namespace foundation
