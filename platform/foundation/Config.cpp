#include "platform/foundation/Config.h"

#include <cstdlib>
#include <cstring>

#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"

namespace foundation {

Config& Config::shared() {
    return *Context::current().findOrCreate<Config>([] { return std::shared_ptr<Config>(new Config()); });
}

ErrorOr<void> Config::loadFromArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0) {
            if (i + 1 >= argc) return Error{kErrorDomain, 1, "--config needs a file"};
            return loadFile(argv[i + 1]);
        }
    }
    if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return loadFile(env);
    return {};
}

ErrorOr<void> Config::loadFile(const std::filesystem::path& path) {
    auto bytes = readFile(path);
    if (bytes.isError()) {
        clear();
        return Error{kErrorDomain, 2, bytes.error().message};
    }
    // The parser keeps its own stack; the callback stops keeping values
    // once they sit deeper than the limit, so nothing nested too deeply is
    // ever built.
    bool tooDeep = false;
    auto parsed = nlohmann::json::parse(
        *bytes,
        [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            if (opens && depth >= kMaxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    if (tooDeep) {
        clear();
        return Error{kErrorDomain, 4,
                     "the configuration file nests deeper than " + std::to_string(kMaxDepth) + " levels: " +
                         path.string()};
    }
    if (parsed.is_discarded() || !parsed.is_object()) {
        clear();
        return Error{kErrorDomain, 3, "the configuration file is not a JSON object: " + path.string()};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(parsed);
    source_ = path;
    return {};
}

void Config::set(const nlohmann::json& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values.is_object() ? values : nlohmann::json::object();
    source_.clear();
}

void Config::setValue(const std::string& pointer, const nlohmann::json& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[nlohmann::json::json_pointer(pointer)] = value;
}

void Config::clear() { set(nlohmann::json::object()); }

nlohmann::json Config::value(const std::string& pointer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        nlohmann::json::json_pointer p(pointer);
        if (!values_.contains(p)) return nullptr;
        return values_.at(p);
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

std::optional<std::string> Config::string(const std::string& pointer) const {
    auto v = value(pointer);
    if (!v.is_string() || v.get<std::string>().empty()) return std::nullopt;
    return v.get<std::string>();
}

nlohmann::json Config::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

std::filesystem::path Config::source() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return source_;
}

}  // namespace foundation
