// libFuzzer target: bytes as a property-list file could hold them, XML or
// binary, through the reader. Whatever it reads must be writable and read
// back unchanged (reader and writer agree on what a value may be); anything
// else, a crash or a runaway, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

using foundation::PropertyList;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    foundation::Log::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto value = PropertyList::parse(bytes);
    if (value.isError()) {
        if (value.error().message.empty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    auto xml = PropertyList::toXml(*value);
    if (xml.isError()) {
        std::fprintf(stderr, "a value read cannot be written: %s\n", xml.error().message.c_str());
        std::abort();
    }
    auto back = PropertyList::parseContents(*xml);
    if (back.isError() || !back->dropped.empty() || back->value != *value) {
        std::fprintf(stderr, "what was written does not read back the same\n");
        std::abort();
    }
    return 0;
}
