#pragma once
// Small generated property lists for the reader's tests: a binary list
// builder and lists nested far deeper than any reader may recurse.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace plistfixture {

// Big-endian bytes of `v`.
inline std::string be(std::uint64_t v, int bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
    return out;
}

// A "bplist00" file from encoded objects; references are 4 bytes wide.
class Binary {
public:
    static constexpr int kRef = 4;

    // Adds an encoded object; its index for references.
    std::uint32_t add(std::string object) {
        objects_.push_back(std::move(object));
        return static_cast<std::uint32_t>(objects_.size() - 1);
    }
    void set(std::uint32_t index, std::string object) { objects_[index] = std::move(object); }

    static std::string marker(int type, std::uint64_t count) {
        if (count < 15) return std::string(1, static_cast<char>((type << 4) | static_cast<int>(count)));
        return std::string(1, static_cast<char>((type << 4) | 0xF)) + "\x12" + be(count, 4);
    }
    static std::string ascii(const std::string& s) { return marker(0x5, s.size()) + s; }
    static std::string integer(std::int64_t v) { return "\x13" + be(static_cast<std::uint64_t>(v), 8); }
    static std::string real(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return "\x23" + be(bits, 8);
    }
    static std::string boolean(bool b) { return std::string(1, b ? '\x09' : '\x08'); }
    static std::string array(const std::vector<std::uint32_t>& refs) {
        std::string out = marker(0xA, refs.size());
        for (auto r : refs) out += be(r, kRef);
        return out;
    }
    static std::string dict(const std::vector<std::uint32_t>& keys, const std::vector<std::uint32_t>& values) {
        std::string out = marker(0xD, keys.size());
        for (auto r : keys) out += be(r, kRef);
        for (auto r : values) out += be(r, kRef);
        return out;
    }

    std::string bytes(std::uint64_t top = 0) const {
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const auto& o : objects_) {
            offsets.push_back(out.size());
            out += o;
        }
        std::uint64_t tableAt = out.size();
        for (auto off : offsets) out += be(off, 4);
        out += std::string(6, '\0');
        out += static_cast<char>(4);     // offset size
        out += static_cast<char>(kRef);  // reference size
        out += be(objects_.size(), 8) + be(top, 8) + be(tableAt, 8);
        return out;
    }

private:
    std::vector<std::string> objects_;
};

constexpr int kDeep = 100000;

inline std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

inline std::string deepXmlArrays(int levels) {
    std::string out;
    out.reserve(static_cast<size_t>(levels) * 15);
    for (int i = 0; i < levels; ++i) out += "<array>";
    for (int i = 0; i < levels; ++i) out += "</array>";
    return out;
}

// The preferences a test expects to survive, around one more entry.
inline std::string xmlPreferencesWith(const std::string& key, const std::string& valueXml) {
    return xmlDocument("<dict><key>volume</key><real>0.5</real><key>child_mode</key><true/><key>" + key + "</key>" +
                       valueXml + "</dict>");
}

// {"volume": 0.5, "child_mode": true, key: <object made by `value`>}, in
// binary; `value` gets the builder and answers the index of its object.
template <typename MakeValue>
std::string binaryPreferencesWith(const std::string& key, MakeValue value) {
    Binary b;
    std::uint32_t root = b.add("");
    std::uint32_t k1 = b.add(Binary::ascii("volume")), v1 = b.add(Binary::real(0.5));
    std::uint32_t k2 = b.add(Binary::ascii("child_mode")), v2 = b.add(Binary::boolean(true));
    std::uint32_t k3 = b.add(Binary::ascii(key));
    std::uint32_t v3 = value(b);
    b.set(root, Binary::dict({k1, k2, k3}, {v1, v2, v3}));
    return b.bytes(root);
}

// A chain of `levels` arrays, each holding the next; answers the outermost.
inline std::uint32_t deepBinaryArrays(Binary& b, int levels) {
    std::uint32_t first = b.add("");
    std::uint32_t current = first;
    for (int i = 1; i < levels; ++i) {
        std::uint32_t inner = b.add("");
        b.set(current, Binary::array({inner}));
        current = inner;
    }
    b.set(current, Binary::array({}));
    return first;
}

}  // namespace plistfixture
