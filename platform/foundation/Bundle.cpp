/*
 * Keeps the app manifest as one JSON object and answers questions about it from any thread. main()
 * builds the object for the current context and fills it through load(); the setters overwrite the
 * same values in code. Readers return copies made under one lock, so no caller holds a reference
 * into values that another thread may replace.
 */
#include "platform/foundation/Bundle.h"

#include <mutex>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace foundation {
namespace {
// Shared by all Bundle objects and not recursive: a method that holds it must not call another
// that locks it.
std::mutex gBundleMutex;
}

Bundle& Bundle::main() {
    return *Context::current().findOrCreate<Bundle>([] {
        // The constructor is private, so std::make_shared cannot reach it. The bundle is returned
        // even when load() fails; the slot is then filled, and later calls in this context do not
        // read the file again.
        std::shared_ptr<Bundle> bundle(new Bundle());
        auto file = AppHome::resources() / kManifestName;
        if (auto loaded = bundle->load(file); loaded.isError())
            Log::write("Bundle: the app manifest " + file.string() + " cannot be read: " + loaded.error().message);
        return bundle;
    });
}

Bundle::Bundle() : info_(nlohmann::json::object()) {}

ErrorOr<void> Bundle::load(const std::filesystem::path& file) {
    // Reading and checking come before the lock, so file access keeps no reader waiting.
    auto info = ZB_TRY(PropertyList::readFile(file));
    if (!info.is_object())
        return Error{PropertyList::kErrorDomain, PropertyList::kNotPropertyList, "the manifest is not a dictionary"};
    std::lock_guard<std::mutex> lock(gBundleMutex);
    info_ = std::move(info);
    return {};
}

std::string Bundle::identifier() const {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    return info_.value("CFBundleIdentifier", std::string());
}

std::string Bundle::version() const {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    return info_.value("CFBundleVersion", std::string());
}

nlohmann::json Bundle::info() const {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    return info_;
}

std::vector<std::string> Bundle::urlSchemes() const {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    std::vector<std::string> schemes;
    auto types = info_.find("CFBundleURLTypes");
    if (types == info_.end() || !types->is_array()) return schemes;
    for (const auto& type : *types) {
        if (!type.is_object()) continue;
        auto list = type.find("CFBundleURLSchemes");
        if (list == type.end() || !list->is_array()) continue;
        for (const auto& s : *list)
            if (s.is_string()) schemes.push_back(s.get<std::string>());
    }
    return schemes;
}

std::string Bundle::ownAppId() const {
    {
        std::lock_guard<std::mutex> lock(gBundleMutex);
        auto types = info_.find("CFBundleURLTypes");
        if (types != info_.end() && types->is_array() && !types->empty() && (*types)[0].is_object()) {
            const auto& first = (*types)[0];
            auto schemes = first.find("CFBundleURLSchemes");
            if (schemes != first.end() && schemes->is_array()) {
                // rfind(prefix, 0) can match only at position 0, so it tests a prefix: from "fb1",
                // "abc", "kx2" this pass takes "kx2", and without that one the next pass takes
                // "abc".
                for (const auto& s : *schemes)
                    if (s.is_string() && s.get<std::string>().rfind("kx", 0) == 0) return s.get<std::string>();
                for (const auto& s : *schemes)
                    if (s.is_string() && s.get<std::string>().rfind("fb", 0) != 0) return s.get<std::string>();
            }
        }
    }
    // Called after the inner block has released the lock, since identifier() takes it again.
    return identifier();
}

void Bundle::setInfo(const nlohmann::json& info) {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    info_ = info;
}

void Bundle::setInfoValue(const std::string& key, const nlohmann::json& value) {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    info_[key] = value;
}

}  // namespace foundation
