/*
 * Loads deployment values from a JSON file, hands out copies by JSON pointer and checks them
 * against a table of expected kinds. loadFromArguments() picks the file; loadFile() parses it,
 * limits its nesting and swaps in the values together with their source. check() sends each row's
 * pointer through visit(), which finds the matching values, and fault() judges them, using
 * hostFault() and urlFault() for addresses. One non-recursive mutex guards values and source, so
 * code that holds it must not call another locking method.
 */
#include "platform/foundation/Config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"

namespace foundation {

namespace {

constexpr std::size_t kMaxHostLength = 253;  // the longest name DNS resolves

// What stands in a value, as a check's message says it.
std::string kindOf(const nlohmann::json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    if (v.is_string()) return "a text";
    if (v.is_boolean()) return "true or false";
    if (v.is_number()) return "a number";
    return "null";
}

// What is wrong with "host[:port]" (an IPv6 address in brackets), if anything.
std::optional<std::string> hostFault(std::string_view text) {
    std::string_view host = text;
    std::optional<std::string_view> port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return "a host in brackets without its \"]\"";
        // For "[::1]:80" the bracket closes at index 4, so the host is "::1" and the rest ":80";
        // colons inside the brackets are not taken for the port's.
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return "something else than a port after the host";
        if (!rest.empty()) port = rest.substr(1);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return "more than one \":\" (an IPv6 address goes in brackets)";
    }
    if (host.empty()) return "an empty host name";
    if (host.size() > kMaxHostLength) return "a host name of " + std::to_string(host.size()) + " characters";
    // The cast keeps bytes above 127 from turning negative where char is signed, which would count
    // them as blanks.
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#')
            return "a host name with a blank, \"/\", \"@\", \"?\" or \"#\"";
    if (port) {
        // At most five digits reach std::stoi, so it neither throws nor overflows: "70000" passes
        // here and fails the range test, while "80a" and an empty port stop at !digits.
        bool digits = !port->empty() && port->size() <= 5;
        for (const char c : *port) digits = digits && c >= '0' && c <= '9';
        if (!digits || std::stoi(std::string(*port)) < 1 || std::stoi(std::string(*port)) > 65535)
            return std::string("a port that is no number from 1 to 65535");
    }
    return std::nullopt;
}

// What is wrong with "scheme://host[:port][/...]", if anything.
std::optional<std::string> urlFault(std::string_view text) {
    const auto separator = text.find("://");
    // The first character must be a letter; later ones may also be digits, "+", "-" or ".". A
    // missing "://" leaves this false, so the substr() below never adds to npos.
    bool scheme = separator != std::string_view::npos && separator > 0;
    for (std::size_t i = 0; scheme && i < separator; ++i)
        scheme = std::isalpha(static_cast<unsigned char>(text[i])) ||
                 (i > 0 && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
                            text[i] == '.'));
    if (!scheme) return "a text without a scheme:// in front";
    std::string_view authority = text.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    return hostFault(authority);
}

std::string describe(Config::Kind kind) {
    // Repeats kMaxHostLength and the port range of hostFault() in words; change them together.
    constexpr const char* kHostRule = "(a host name of at most 253 characters, a port from 1 to 65535)";
    switch (kind) {
        case Config::Kind::Object: return "an object";
        case Config::Kind::Text: return "a text";
        case Config::Kind::Flag: return "true or false";
        case Config::Kind::Host: return std::string("host[:port] ") + kHostRule;
        case Config::Kind::Url: return std::string("an address scheme://host[:port]/... ") + kHostRule;
        case Config::Kind::Texts: return "a list of texts";
        case Config::Kind::Hosts: return std::string("a list of host[:port] texts ") + kHostRule;
        case Config::Kind::Objects: return "a list of objects";
    }
    return "";
}

// What is wrong with `v` as a `kind`, if anything: what stands there.
std::optional<std::string> fault(const nlohmann::json& v, Config::Kind kind) {
    using Kind = Config::Kind;
    // A list is judged by its elements, one level down, and the first wrong one decides: Hosts
    // with ["a:80", 7] gives "a list that holds a number". An empty list passes.
    if (kind == Kind::Texts || kind == Kind::Hosts || kind == Kind::Objects) {
        if (!v.is_array()) return kindOf(v);
        const Kind each = kind == Kind::Texts ? Kind::Text : kind == Kind::Hosts ? Kind::Host : Kind::Object;
        for (const auto& element : v)
            if (auto wrong = fault(element, each)) return "a list that holds " + *wrong;
        return std::nullopt;
    }
    const bool fits = kind == Kind::Object ? v.is_object() : kind == Kind::Flag ? v.is_boolean() : v.is_string();
    if (!fits) return kindOf(v);
    if (kind == Kind::Host) return hostFault(v.get_ref<const std::string&>());
    if (kind == Kind::Url) return urlFault(v.get_ref<const std::string&>());
    return std::nullopt;
}

// A member's name as a JSON pointer spells it.
std::string escaped(const std::string& name) {
    std::string out;
    // Escapes in one pass, so the "~" written for a "/" is not escaped again: "a/b~c" becomes
    // "a~1b~0c".
    for (const char c : name) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return out;
}

// Calls `found` with each value that `pointer` (with "*" for any member or
// element) reaches below `node`, and the pointer that reaches it.
void visit(const nlohmann::json& node, std::string_view pointer, const std::string& reached,
           const std::function<void(const nlohmann::json&, const std::string&)>& found) {
    if (pointer.empty()) return found(node, reached);
    pointer.remove_prefix(1);  // the "/"
    const auto end = pointer.find('/');
    const std::string_view token = pointer.substr(0, end);
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
    if (token == "*") {
        if (node.is_object())
            for (const auto& [name, value] : node.items())
                visit(value, rest, reached + "/" + escaped(name), found);
        if (node.is_array())
            for (std::size_t i = 0; i < node.size(); ++i)
                visit(node[i], rest, reached + "/" + std::to_string(i), found);
        return;
    }
    // A named token matches object members only; an index such as "0" into a list reaches nothing,
    // and a missing member is skipped without a report.
    if (!node.is_object()) return;
    const std::string name(token);
    if (const auto it = node.find(name); it != node.end()) visit(*it, rest, reached + "/" + name, found);
}

}  // namespace

Config& Config::shared() {
    return *Context::current().findOrCreate<Config>([] { return std::shared_ptr<Config>(new Config()); });
}

ErrorOr<void> Config::loadFromArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // The first --config wins and returns at once, so the environment variable is not
        // consulted even when that file fails to load.
        if (std::strcmp(argv[i], "--config") == 0) {
            if (i + 1 >= argc) return Error{kErrorDomain, 1, "--config needs a file"};
            return loadFile(argv[i + 1]);
        }
    }
    if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return loadFile(env);
    return {};
}

ErrorOr<void> Config::loadFile(const std::filesystem::path& path) {
    // A file that cannot be taken leaves the configuration empty.
    const auto failed = [this](long code, std::string why) {
        // clear() locks mutex_ through set(), so each use of this lambda must come before
        // loadFile() takes the lock itself.
        clear();
        return Error{kErrorDomain, code, std::move(why)};
    };
    auto bytes = readFile(path);
    if (bytes.isError()) return failed(2, bytes.error().message);
    // The parser keeps its own stack; the callback keeps no value deeper
    // than the limit, so nothing nested too deeply is ever built.
    bool tooDeep = false;
    auto parsed = nlohmann::json::parse(
        *bytes,
        [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            // The root opens at depth 0, so level 64 opens at depth 63 and passes, while level 65
            // at depth 64 is refused.
            if (opens && depth >= kMaxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    // Tested before the parse result: refused values are dropped from what is built, so the flag
    // is what tells of them.
    if (tooDeep)
        return failed(4, "the configuration file nests deeper than " + std::to_string(kMaxDepth) +
                             " levels: " + path.string());
    // With exceptions turned off in parse(), malformed JSON arrives here as a discarded value.
    if (parsed.is_discarded() || !parsed.is_object())
        return failed(3, "the configuration file is not a JSON object: " + path.string());
    // Values and source change under one lock, so check() cannot pair these values with another
    // file's name.
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(parsed);
    source_ = path;
    return {};
}

ErrorOr<void> Config::check(const std::vector<Expected>& expected) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string file = source_.empty() ? "the configuration" : source_.string();
    for (const Expected& row : expected) {
        std::optional<std::string> wrong;
        visit(values_, row.pointer, "", [&](const nlohmann::json& value, const std::string& at) {
            // visit() cannot be stopped, so once a fault is found the remaining values are passed
            // over.
            if (wrong) return;
            if (auto found = fault(value, row.kind))
                wrong = file + ": " + at + " must be " + describe(row.kind) + ", not " + *found;
        });
        if (wrong) return Error{kErrorDomain, 5, *wrong};
    }
    return {};
}

void Config::set(const nlohmann::json& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values.is_object() ? values : nlohmann::json::object();
    source_.clear();
}

void Config::setValue(const std::string& pointer, const nlohmann::json& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // source_ stays, so after a file was loaded check() still names that file.
    values_[nlohmann::json::json_pointer(pointer)] = value;
}

void Config::clear() { set(nlohmann::json::object()); }

nlohmann::json Config::value(const std::string& pointer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A non-empty pointer without a leading "/" throws when parsed; the caller gets null, the same
    // as for a missing value.
    try {
        const nlohmann::json::json_pointer p(pointer);
        return values_.contains(p) ? values_.at(p) : nlohmann::json();
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

std::optional<std::string> Config::string(const std::string& pointer) const {
    auto v = value(pointer);
    // An empty text counts as not configured.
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
