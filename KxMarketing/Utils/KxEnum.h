#pragma once

// A named, numbered value of an enumeration. Instances live for the whole
// process: they are made only through the registry, which never lets them
// go, so a reference to one stays valid.

#include <cstdint>
#include <string>
#include <utility>

class KxEnum {
public:
    // A new value, kept for the rest of the process.
    static KxEnum& make(std::uint32_t ordinal, std::string name);

    std::uint32_t ordinal() const { return ordinal_; }
    void setOrdinal(std::uint32_t ordinal) { ordinal_ = ordinal; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& description() const { return name_; }

    KxEnum(const KxEnum&) = delete;
    KxEnum& operator=(const KxEnum&) = delete;

private:
    friend class KxEnumRegistry;
    KxEnum(std::uint32_t ordinal, std::string name) : ordinal_(ordinal), name_(std::move(name)) {}
    ~KxEnum() = default;

    std::uint32_t ordinal_;
    std::string name_;
};
