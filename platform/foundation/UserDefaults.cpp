#include "platform/foundation/UserDefaults.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace foundation {
namespace {

std::mutex gStandardMutex;

std::int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool textIsTrue(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t textInteger(const std::string& s) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);  // saturates on overflow
    return end == s.c_str() ? 0 : static_cast<std::int64_t>(v);
}

double textDouble(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? 0.0 : v;
}

std::string numberText(const json& v) {
    if (v.is_number_float()) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
        return std::string(buf, r.ptr);
    }
    return v.dump();
}

}  // namespace

fs::path UserDefaults::standardPath() {
    std::string id = Bundle::main().identifier();
    if (id.empty()) id = "app";
    return AppHome::preferences() / (id + ".plist");
}

UserDefaults& UserDefaults::standard() {
    fs::path current = standardPath();
    auto store = Context::current().findOrCreate<UserDefaults>([&] { return std::make_shared<UserDefaults>(current); });
    std::lock_guard<std::mutex> lock(gStandardMutex);
    if (store->filePath() != current) store->retarget(current);
    return *store;
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) { load(); }

void UserDefaults::retarget(const fs::path& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = file;
    values_ = json::object();
    lastError_.reset();
    load();
}

// Called with mutex_ held or from the constructor.
void UserDefaults::load() {
    Error error;
    auto value = PropertyList::readFile(file_, &error);
    if (value && value->is_object()) {
        values_ = std::move(*value);
        return;
    }
    values_ = json::object();
    // A missing file is a fresh store; anything else is worth knowing.
    if (!value && error.code != PropertyList::kMissingFile) lastError_ = error;
}

bool UserDefaults::saveLocked() {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (auto err = PropertyList::writeFile(values_, file_)) {
        lastError_ = err;
        return false;
    }
    lastError_.reset();
    return true;
}

json UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? json() : *it;
}

bool UserDefaults::hasObjectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.contains(key);
}

bool UserDefaults::boolForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_number()) return v.get<std::int64_t>() != 0;
    if (v.is_string()) return textIsTrue(v.get<std::string>());
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_float()) return clampToInt64(v.get<double>());
    if (v.is_number()) return v.get<std::int64_t>();
    if (v.is_string()) return textInteger(v.get<std::string>());
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return textDouble(v.get<std::string>());
    return 0.0;
}

float UserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
    if (v.is_number()) return numberText(v);
    return std::nullopt;
}

std::optional<json> UserDefaults::arrayForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_array()) return v;
    return std::nullopt;
}

std::optional<json> UserDefaults::dictionaryForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_object()) return v;
    return std::nullopt;
}

std::optional<UserDefaults::Bytes> UserDefaults::dataForKey(const std::string& key) const {
    json v = objectForKey(key);
    if (v.is_binary()) return Bytes(v.get_binary().begin(), v.get_binary().end());
    return std::nullopt;
}

json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

bool UserDefaults::setObject(const json& value, const std::string& key) {
    if (value.is_null()) {
        removeObjectForKey(key);
        return true;
    }
    if (!PropertyList::isPropertyList(json::object({{key, value}}))) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
    saveLocked();
    return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.erase(key) == 0) return;
    saveLocked();
}

void UserDefaults::setBool(bool value, const std::string& key) { setObject(json(value), key); }
void UserDefaults::setInteger(std::int64_t value, const std::string& key) { setObject(json(value), key); }
void UserDefaults::setDouble(double value, const std::string& key) { setObject(json(value), key); }
void UserDefaults::setFloat(float value, const std::string& key) { setObject(json(static_cast<double>(value)), key); }
void UserDefaults::setString(const std::string& value, const std::string& key) { setObject(json(value), key); }
void UserDefaults::setData(const Bytes& value, const std::string& key) { setObject(json::binary(value), key); }

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return saveLocked();
}

OptError UserDefaults::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

fs::path UserDefaults::filePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_;
}

}  // namespace foundation
