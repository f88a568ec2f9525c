#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyListReader.h"
#include "platform/foundation/Text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

using nlohmann::json;

namespace foundation {
namespace {

using Dropped = PropertyList::DroppedValue;
using Result = PropertyListReader::Result;

// Why `bytes` is not a property list.
Error notAPropertyList(const std::string& why) {
    return Error{PropertyList::kErrorDomain, PropertyList::kMalformed, "not a property list: " + why};
}
// Why one value cannot be read (it is left out, the rest kept).
Error unreadableValue(const char* why) { return Error{PropertyList::kErrorDomain, PropertyList::kMalformed, why}; }

// A dropped value's path names this many levels at most, each key cut to kPathKeyBytes.
constexpr std::size_t kPathLevels = 8;
constexpr std::size_t kPathKeyBytes = 64;
// Dropped values listed one by one; past this, one entry per root key and the rest counted in a last entry.
constexpr std::size_t kMaxListed = 100;

// Assembles the values the readers meet, in document order, into one json tree. Containers being filled are kept on
// a heap stack; a value is added to the innermost one, or becomes the root.
class Builder {
public:
    // Whether the root value is read (or left out), and whether a container is being filled.
    bool done() const { return (root_ || rootReason_) && stack_.empty(); }
    bool filling() const { return !stack_.empty(); }
    bool inDict() const { return filling() && stack_.back().isDict; }
    bool hasKey() const { return inDict() && stack_.back().hasKey; }

    void setKey(std::string key, bool readable) {
        Frame& f = stack_.back();
        f.key = std::move(key);
        f.keyReadable = readable && PropertyList::isText(f.key);
        f.hasKey = true;
    }

    // Why the next value must be left out unread, if it must.
    const char* refusal() const {
        if (stack_.size() > PropertyList::kMaxDepth) return "nested too deeply";
        if (hasKey() && !stack_.back().keyReadable) return "its key is not valid text";
        return nullptr;
    }

    void add(json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return;
        }
        Frame& f = stack_.back();
        if (f.isDict)
            f.value[f.key] = std::move(value);
        else
            f.value.push_back(std::move(value));
        f.hasKey = false;
        ++f.items;
    }

    void open(bool isDict) { stack_.push_back(Frame{isDict ? json::object() : json::array(), isDict}); }

    void close() {
        json value = std::move(stack_.back().value);
        stack_.pop_back();
        add(std::move(value));
    }

    void drop(std::string reason) {
        if (stack_.empty()) rootReason_ = reason;
        if (dropped_.size() < kMaxListed) {
            dropped_.push_back(Dropped{path(), rootKey(), std::move(reason)});
        } else if (std::string key = rootKey(); !key.empty() && key != dropped_.back().rootKey) {
            // Past the list's length, still one entry per root key touched.
            dropped_.push_back(Dropped{key, key, std::move(reason)});
        } else {
            ++unlisted_;
        }
        if (stack_.empty()) return;
        stack_.back().hasKey = false;
        ++stack_.back().items;
    }

    // A value read, or left out for the reason its reader gives.
    void put(ErrorOr<json> value) {
        if (value.isError()) return drop(value.error().message);
        add(value.releaseValue());
    }

    Result finish() {
        if (!root_)
            return notAPropertyList(rootReason_ ? "its value cannot be read (" + *rootReason_ + ")" : "no value");
        PropertyList::Contents contents{std::move(*root_), std::move(dropped_)};
        if (unlisted_ > 0)
            contents.dropped.push_back(Dropped{"...", "", std::to_string(unlisted_) + " more values left out"});
        return contents;
    }

private:
    struct Frame {
        json value;
        bool isDict = false;
        std::string key{};
        bool hasKey = false;
        bool keyReadable = true;
        std::size_t items = 0;  // positions used, dropped ones included (read in arrays only)
    };

    std::string rootKey() const {
        return !stack_.empty() && stack_[0].isDict && stack_[0].keyReadable ? stack_[0].key : std::string();
    }

    // Where the next value goes: "settings/list/3".
    std::string path() const {
        std::string out;
        std::size_t levels = std::min(stack_.size(), kPathLevels);
        for (std::size_t i = 0; i < levels; ++i) {
            const Frame& f = stack_[i];
            if (!out.empty()) out += '/';
            if (!f.isDict) {
                out += std::to_string(f.items);
            } else if (!f.keyReadable) {
                out += "?";
            } else {
                out += utf8PrefixWithinBytes(f.key, kPathKeyBytes);
                if (f.key.size() > kPathKeyBytes) out += "...";
            }
        }
        if (stack_.size() > kPathLevels) out += "/...";
        return out;
    }

    std::vector<Frame> stack_;
    std::optional<json> root_;
    std::vector<Dropped> dropped_;
    std::size_t unlisted_ = 0;
    std::optional<std::string> rootReason_;  // why the root was left out
};

// --- value texts -------------------------------------------------------------

// `cp` (at most U+10FFFF) as UTF-8: a lead byte, then `extra` bytes of six bits.
void appendUtf8(std::string& out, std::uint32_t cp) {
    static constexpr std::uint32_t kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
    const int extra = cp < 0x80 ? 0 : cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    out += static_cast<char>(kLead[extra] | (cp >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F));
}

// XML character data with its five named entities and character references
// replaced; false for anything else after an '&'.
bool decodeEntities(std::string_view raw, std::string& out) {
    for (std::size_t i = 0;;) {
        const std::size_t amp = raw.find('&', i);
        out.append(raw.substr(i, amp - i));
        if (amp == std::string_view::npos) return true;
        std::size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12) return false;
        std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const auto named =
            std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& e) { return e.first == name; });
        if (named != std::end(kNamed)) {
            out += named->second;
        } else if (name.size() >= 2 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) return false;
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            appendUtf8(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
    }
}

// A signed 64-bit integer, decimal or "0x" hexadecimal, with an optional sign.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    s = trimmed(s);
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s.remove_prefix(2);
    std::uint64_t u = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), u, hex ? 16 : 10);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    // The smallest value's magnitude is one past the largest value.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0))
        return std::nullopt;
    return static_cast<std::int64_t>(negative ? 0 - u : u);
}

// A finite real, or the reason it is not one.
ErrorOr<double> parseReal(std::string_view s) {
    s = trimmed(s);
    const std::string_view magnitude = s.substr(!s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0);
    for (const char* word : {"nan", "inf", "infinity"})
        if (equalsIgnoringAsciiCase(magnitude, word)) return unreadableValue("not a finite number");
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);  // from_chars takes no '+'.
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (s.empty() || ptr != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return unreadableValue("not a number");
    if (ec == std::errc::result_out_of_range) {
        // Below the smallest double it reads as the nearest (0 or subnormal),
        // as writers expect; above the largest it has no finite value.
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
        d = c ? ::strtod_l(std::string(s).c_str(), nullptr, c) : HUGE_VAL;
    }
    if (!std::isfinite(d)) return unreadableValue("a number out of range");
    return d;
}

// "2020-01-01T00:00:00Z", optionally with a fraction of a second: seconds
// since 1970.
std::optional<double> parseDate(std::string_view s) {
    s = trimmed(s);
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    // The `len` digits at `at`, without a sign.
    auto number = [&](std::size_t at, std::size_t len, unsigned& out) {
        auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + at + len, out);
        return ec == std::errc() && ptr == s.data() + at + len && s[at] != '+' && s[at] != '-';
    };
    unsigned year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second))
        return std::nullopt;
    static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    double fraction = 0;
    std::size_t at = 19;
    if (s[at] == '.') {
        const std::size_t first = ++at;
        for (double scale = 0.1; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10)
            fraction += (s[at] - '0') * scale;
        if (at == first) return std::nullopt;
    }
    if (at + 1 != s.size() || s[at] != 'Z') return std::nullopt;
    // The proleptic Gregorian calendar; a 29th of February in any year is the day after the 28th.
    const std::chrono::sys_days date{std::chrono::year(static_cast<int>(year)) / month / day};
    const auto time = date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
    return static_cast<double>(time.time_since_epoch().count()) + fraction;
}

// `text` when it can be a property list's text, else why not.
ErrorOr<std::string> checkedText(std::string text) {
    if (!PropertyList::isText(text))
        return unreadableValue("a text that is not valid UTF-8 or holds control characters");
    return text;
}

// `value` as json, or `why` it is missing.
template <class T>
ErrorOr<json> jsonOr(const std::optional<T>& value, const char* why) {
    if (!value) return unreadableValue(why);
    return json(*value);
}

// The value of leaf element <`name`> from its text (entities replaced), or why it is left out.
ErrorOr<json> leafValue(std::string_view name, std::string text) {
    if (name == "string") return json(ZB_TRY(checkedText(std::move(text))));
    if (name == "integer") return jsonOr(parseInteger(text), "not an integer of 64 bits");
    if (name == "real") return json(ZB_TRY(parseReal(text)));
    if (name == "true" || name == "false")
        return trimmed(text).empty() ? ErrorOr<json>(name == "true") : unreadableValue("a boolean with content");
    if (name == "date") return jsonOr(parseDate(text), "not a date");
    // Base64 with blanks anywhere and optional padding.
    auto bytes = base64Decode(text, {Base64Alphabet::Standard, " \t\n\r", true});
    if (!bytes) return unreadableValue("data that is not base64");
    return json::binary(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

// --- XML ---------------------------------------------------------------------

class XmlReader {
public:
    explicit XmlReader(std::string_view s) : s_(s) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") s_.remove_prefix(3);
    }

    Result read() {
        bool plistOpen = false, plistClosed = false;
        for (;;) {
            Token t = next();
            switch (t.kind) {
                case Kind::Error:
                    return notAPropertyList(error_);
                case Kind::End:
                    if (b_.filling()) return notAPropertyList("it ends inside a value");
                    if (plistOpen && !plistClosed) return notAPropertyList("no </plist>");
                    return b_.finish();
                case Kind::Text:
                    if (!trimmed(t.text).empty()) return notAPropertyList("text outside a value");
                    continue;
                case Kind::Close:
                    if (t.name == "plist") {
                        if (!plistOpen || plistClosed || b_.filling()) return notAPropertyList("misplaced </plist>");
                        plistClosed = true;
                        continue;
                    }
                    if (b_.filling() && t.name == (b_.inDict() ? "dict" : "array")) {
                        if (b_.hasKey()) return notAPropertyList("a key without a value");
                        b_.close();
                        continue;
                    }
                    return notAPropertyList("unexpected </" + std::string(t.name) + ">");
                case Kind::Open:
                    break;
            }
            if (t.name == "plist") {
                if (plistOpen || b_.done() || b_.filling()) return notAPropertyList("misplaced <plist>");
                plistOpen = true;
                plistClosed = t.selfClosing;
                continue;
            }
            if (plistClosed || b_.done()) return notAPropertyList("more than one value");
            if (!value(t)) return notAPropertyList(error_);
        }
    }

private:
    enum class Kind { Open, Close, Text, End, Error };
    struct Token {
        Kind kind;
        std::string_view name{};
        bool selfClosing = false;
        std::string_view text{};
        bool cdata = false;
    };

    // One value element (the opening tag already read); false when the
    // document's structure is broken.
    bool value(const Token& t) {
        std::string text;
        bool decoded = false;
        if (t.name == "key") {
            if (!b_.inDict()) return fail("a key outside a dictionary");
            if (b_.hasKey()) return fail("two keys in a row");
            if (!rest(t, &text, decoded)) return false;
            b_.setKey(std::move(text), decoded);
            return true;
        }
        if (b_.inDict() && !b_.hasKey()) return fail("a value without a key");
        const char* refused = b_.refusal();
        if (!refused && (t.name == "dict" || t.name == "array")) {
            b_.open(t.name == "dict");
            if (t.selfClosing) b_.close();
            return true;
        }
        static constexpr std::string_view kLeaves[] = {"string", "integer", "real", "true", "false", "date", "data"};
        const bool leaf = !refused && std::find(std::begin(kLeaves), std::end(kLeaves), t.name) != std::end(kLeaves);
        if (!rest(t, leaf ? &text : nullptr, decoded)) return false;
        if (refused)
            b_.drop(refused);
        else if (!leaf)
            b_.drop("<" + std::string(t.name) + "> is not a property-list value");
        else
            b_.put(decoded ? leafValue(t.name, std::move(text)) : unreadableValue("its text holds an unknown entity"));
        return true;
    }

    // The rest of element `open`, up to its closing tag: its text into
    // `text` (`decoded` false when an entity in it is unknown), or, without
    // `text`, passed over with everything in it, no values read.
    bool rest(const Token& open, std::string* text, bool& decoded) {
        decoded = true;
        if (open.selfClosing) return true;
        std::vector<std::string_view> names{open.name};
        for (;;) {
            Token t = next();
            switch (t.kind) {
                case Kind::Text:
                    if (text && t.cdata)
                        text->append(t.text);
                    else if (text && decoded && !decodeEntities(t.text, *text))
                        decoded = false;
                    continue;
                case Kind::Open:
                    if (text) return fail("an element inside <" + std::string(open.name) + ">");
                    if (!t.selfClosing) names.push_back(t.name);
                    continue;
                case Kind::Close:
                    if (t.name != names.back())
                        return fail("<" + std::string(names.back()) + "> closed by </" + std::string(t.name) + ">");
                    names.pop_back();
                    if (names.empty()) return true;
                    continue;
                case Kind::End:
                    return fail("it ends inside <" + std::string(names.back()) + ">");
                case Kind::Error:
                    return false;
            }
        }
    }

    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }

    Token error(std::string why) {
        fail(std::move(why));
        return Token{Kind::Error};
    }

    bool startsWith(std::string_view prefix) const { return s_.substr(pos_, prefix.size()) == prefix; }

    static bool isNameChar(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == ':' || c == '.' || c == '-' || u >= 0x80;
    }

    std::string_view name() {
        std::size_t start = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    void skipBlanks() {
        pos_ = std::min(s_.find_first_not_of(" \t\n\r", pos_), s_.size());
    }

    // The next tag or run of text; comments, processing instructions and the
    // document type declaration are passed over (one that never ends is an error).
    Token next() {
        for (;;) {
            if (!error_.empty()) return Token{Kind::Error};
            if (pos_ >= s_.size()) return Token{Kind::End};
            if (s_[pos_] != '<') return text();
            if (startsWith("<![CDATA[")) return cdata();
            if (startsWith("<!--"))
                passOverTo("-->", 4, "an unterminated comment");
            else if (startsWith("<?"))
                passOverTo("?>", 2, "an unterminated processing instruction");
            else if (startsWith("<!"))
                passOverDeclaration();
            else
                return tag();
        }
    }

    // The run of text up to the next '<' or the end.
    Token text() {
        const std::size_t start = pos_;
        pos_ = std::min(s_.find('<', pos_), s_.size());
        return Token{.kind = Kind::Text, .text = s_.substr(start, pos_ - start)};
    }

    // A CDATA section's text, taken as it is.
    Token cdata() {
        const std::size_t start = pos_ + 9, end = s_.find("]]>", start);
        if (end == std::string_view::npos) return error("an unterminated CDATA section");
        pos_ = end + 3;
        return Token{.kind = Kind::Text, .text = s_.substr(start, end - start), .cdata = true};
    }

    // Passes over what starts here up to `end`, looked for from `from`
    // characters on; `unterminated` is the error when it is not there.
    bool passOverTo(std::string_view end, std::size_t from, const char* unterminated) {
        const std::size_t at = s_.find(end, pos_ + from);
        if (at == std::string_view::npos) return fail(unterminated);
        pos_ = at + end.size();
        return true;
    }

    // <!DOCTYPE ...>, possibly with an internal subset in brackets.
    bool passOverDeclaration() {
        int brackets = 0;
        char quote = 0;
        for (std::size_t i = pos_ + 2; i < s_.size(); ++i) {
            const char c = s_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[' || c == ']') {
                brackets += c == '[' ? 1 : -1;
            } else if (c == '>' && brackets <= 0) {
                pos_ = i + 1;
                return true;
            }
        }
        return fail("an unterminated declaration");
    }

    // An opening or closing tag; an opening tag's attributes are passed over.
    Token tag() {
        bool closing = startsWith("</");
        pos_ += closing ? 2 : 1;
        Token t{closing ? Kind::Close : Kind::Open};
        t.name = name();
        if (t.name.empty()) return error("a tag without a name");
        for (;;) {
            skipBlanks();
            if (pos_ >= s_.size()) return error("an unterminated tag");
            t.selfClosing = !closing && startsWith("/>");
            if (t.selfClosing || s_[pos_] == '>') {
                pos_ += t.selfClosing ? 2 : 1;
                return t;
            }
            if (closing || name().empty()) return error("a malformed tag");
            // The attribute's value: `= "value"` (or in single quotes).
            skipBlanks();
            if (!startsWith("=")) return error("a malformed attribute");
            ++pos_;
            skipBlanks();
            if (!startsWith("\"") && !startsWith("'")) return error("a malformed attribute");
            const std::size_t end = s_.find(s_[pos_], pos_ + 1);
            if (end == std::string_view::npos) return error("an unterminated attribute");
            pos_ = end + 1;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
    Builder b_;
};

// --- binary ------------------------------------------------------------------

class BinaryReader {
public:
    explicit BinaryReader(std::string_view s) : s_(s) {}

    Result read() {
        // Header, objects, offset table, then a 32-byte trailer.
        if (s_.size() < 8 + 1 + 32 || s_.substr(0, 8) != "bplist00")
            return notAPropertyList("not a binary list of a known version");
        end_ = s_.size() - 32;
        offsetSize_ = byte(end_ + 6);
        refSize_ = byte(end_ + 7);
        objects_ = be(end_ + 8, 8);
        std::uint64_t top = be(end_ + 16, 8);
        tableAt_ = be(end_ + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objects_ < 1 || top >= objects_ ||
            tableAt_ < 8 || tableAt_ > end_ || objects_ > (end_ - tableAt_) / offsetSize_)
            return notAPropertyList("its trailer is damaged");
        onPath_.assign(objects_, false);
        // Objects may be shared; reading them out in full is bounded.
        budget_ = (std::uint64_t{1} << 20) + std::uint64_t{64} * s_.size();

        visit(top);
        while (!frames_.empty() && used_ <= budget_) {
            Frame& f = frames_.back();
            if (f.next == f.count) {
                onPath_[f.object] = false;
                frames_.pop_back();
                b_.close();
                continue;
            }
            const std::uint64_t i = f.next++;
            if (f.isDict) {
                auto key = keyAt(be(f.refsAt + i * refSize_, refSize_));
                b_.setKey(key.valueOr(std::string()), key.hasValue());
            }
            // A dictionary's value references follow its key references.
            visit(be(f.refsAt + (f.isDict ? f.count + i : i) * refSize_, refSize_));
        }
        if (used_ > budget_) return notAPropertyList("its shared values expand too far");
        return b_.finish();
    }

private:
    struct Frame {
        std::uint64_t object;
        bool isDict;
        std::uint64_t count;
        std::uint64_t next;
        std::size_t refsAt;
    };

    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(s_[at]); }

    // Big-endian unsigned of `n` bytes; the caller has checked the bounds.
    std::uint64_t be(std::size_t at, unsigned n) const {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) v = (v << 8) | byte(at + i);
        return v;
    }

    // Counts `cost` against the budget; false once it is spent (and the whole read fails).
    bool spend(std::uint64_t cost) {
        used_ += cost;
        return used_ <= budget_;
    }

    // Where object `index` starts, if it lies in the file.
    std::optional<std::size_t> offsetOf(std::uint64_t index) const {
        std::uint64_t offset = be(tableAt_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= end_) return std::nullopt;
        return static_cast<std::size_t>(offset);
    }

    // An object's count: in the marker's low nibble, or an integer object
    // after it when the nibble is 15 (`pos` moves past that integer).
    std::optional<std::uint64_t> countAt(std::size_t& pos, unsigned info) const {
        if (info != 0xF) return info;
        if (pos >= end_ || (byte(pos) & 0xF0) != 0x10) return std::nullopt;
        const unsigned n = 1u << (byte(pos) & 0x0F);
        if (n > 8 || end_ - pos - 1 < n) return std::nullopt;
        pos += 1 + n;
        return be(pos - n, n);
    }

    // A text object (ASCII or UTF-16), or why it cannot be read.
    ErrorOr<std::string> textAt(std::size_t pos, unsigned type, unsigned info) {
        const auto count = countAt(pos, info);
        if (!count) return unreadableValue("a damaged text");
        const std::uint64_t unit = type == 0x6 ? 2 : 1;
        if (*count > (end_ - pos) / unit) return unreadableValue("a text beyond the end of the file");
        if (!spend(*count * unit)) return unreadableValue("too much to read");
        if (type == 0x5) return checkedText(std::string(s_.substr(pos, *count)));
        std::string text;
        text.reserve(*count);
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto u = static_cast<std::uint32_t>(be(pos + 2 * i, 2));
            const auto low = i + 1 < *count ? static_cast<std::uint32_t>(be(pos + 2 * i + 2, 2)) : 0u;
            if (u >= 0xD800 && u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                return unreadableValue("a text that is not valid UTF-16");
            }
            appendUtf8(text, u);
        }
        return checkedText(std::move(text));
    }

    // The text of key object `index`, or why there is none.
    ErrorOr<std::string> keyAt(std::uint64_t index) {
        const auto offset = index < objects_ ? offsetOf(index) : std::nullopt;
        const unsigned type = offset ? byte(*offset) >> 4 : 0;
        if (type != 0x5 && type != 0x6) return unreadableValue("a key that is no text");
        return textAt(*offset + 1, type, byte(*offset) & 0xF);
    }

    // Reads object `index` into the builder: a leaf at once, a container by
    // pushing a frame whose items the main loop visits.
    void visit(std::uint64_t index) {
        if (const char* why = b_.refusal()) return b_.drop(why);
        if (index >= objects_) return b_.drop("a reference to a missing object");
        if (onPath_[index]) return b_.drop("a container that holds itself");
        if (!spend(16)) return;
        auto offset = offsetOf(index);
        if (!offset) return b_.drop("an object outside the file");
        const std::size_t pos = *offset + 1;
        const unsigned type = byte(*offset) >> 4;
        const unsigned info = byte(*offset) & 0xF;
        if (type >= 0xA && type <= 0xD) return openContainer(index, pos, type == 0xD, info);
        b_.put(leafAt(pos, type, info));
    }

    // A leaf object's value (its marker's `type` and `info`, its bytes at
    // `pos`), or why it is left out.
    ErrorOr<json> leafAt(std::size_t pos, unsigned type, unsigned info) {
        switch (type) {
            case 0x0:
                if (info == 0x8 || info == 0x9) return json(info == 0x9);
                return unreadableValue("null has no property-list form");
            case 0x1:
                return integerAt(pos, info);
            case 0x2:
            case 0x3:
                return numberAt(pos, type, info);
            case 0x4:
                return dataAt(pos, info);
            case 0x5:
            case 0x6:
                return json(ZB_TRY(textAt(pos, type, info)));
            case 0x8:  // an identifier of info + 1 bytes
                if (info + 1 > 8) return unreadableValue("not an integer of 64 bits");
                if (end_ - pos < info + 1) return unreadableValue("an identifier beyond the end of the file");
                return json(static_cast<std::int64_t>(be(pos, info + 1)));
            default:
                return unreadableValue("an object of unknown kind");
        }
    }

    // An integer object's value, its bytes at `pos`.
    ErrorOr<json> integerAt(std::size_t pos, unsigned info) const {
        if (info > 4) return unreadableValue("a damaged integer");
        const unsigned n = 1u << info;
        if (end_ - pos < n) return unreadableValue("an integer beyond the end of the file");
        if (n <= 8) return json(static_cast<std::int64_t>(be(pos, n)));
        // 128 bits: only what fits in 64, the high half repeating the low half's sign.
        const auto low = static_cast<std::int64_t>(be(pos + 8, 8));
        if (be(pos, 8) != static_cast<std::uint64_t>(low >> 63)) return unreadableValue("not an integer of 64 bits");
        return json(low);
    }

    // A real (type 0x2) or date (0x3) object's value.
    ErrorOr<json> numberAt(std::size_t pos, unsigned type, unsigned info) const {
        if ((type == 0x2 && info != 2 && info != 3) || (type == 0x3 && info != 3))
            return unreadableValue("a damaged number");
        const unsigned n = 1u << info;
        if (end_ - pos < n) return unreadableValue("a number beyond the end of the file");
        const double d = n == 4 ? std::bit_cast<float>(static_cast<std::uint32_t>(be(pos, 4)))
                                : std::bit_cast<double>(be(pos, 8));
        if (!std::isfinite(d)) return unreadableValue("not a finite number");
        return json(type == 0x3 ? d + foundation::kReferenceDate1970 : d);
    }

    // A data object's bytes.
    ErrorOr<json> dataAt(std::size_t pos, unsigned info) {
        const auto count = countAt(pos, info);
        if (!count) return unreadableValue("damaged data");
        if (*count > end_ - pos) return unreadableValue("data beyond the end of the file");
        if (!spend(*count)) return unreadableValue("too much to read");
        const auto* p = reinterpret_cast<const std::uint8_t*>(s_.data() + pos);
        return json::binary(std::vector<std::uint8_t>(p, p + *count));
    }

    // Opens container object `index` in the builder and pushes the frame whose items the main loop visits. Arrays and
    // (ordered) sets read as arrays.
    void openContainer(std::uint64_t index, std::size_t pos, bool isDict, unsigned info) {
        const auto count = countAt(pos, info);
        if (!count) return b_.drop("a damaged container");
        if (*count > (end_ - pos) / (refSize_ * (isDict ? 2u : 1u)))
            return b_.drop("a container beyond the end of the file");
        b_.open(isDict);
        onPath_[index] = true;
        frames_.push_back(Frame{index, isDict, *count, 0, pos});
    }

    std::string_view s_;
    std::size_t end_ = 0;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t objects_ = 0;
    std::uint64_t tableAt_ = 0;
    std::vector<bool> onPath_;
    std::vector<Frame> frames_;
    std::uint64_t used_ = 0;
    std::uint64_t budget_ = 0;
    Builder b_;
};

}  // namespace

PropertyListReader::Result PropertyListReader::read(std::string_view bytes) {
    if (bytes.substr(0, 6) == "bplist") return BinaryReader(bytes).read();
    return XmlReader(bytes).read();
}

}  // namespace foundation
