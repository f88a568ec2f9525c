#pragma once

#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace foundation {

// The reading half of PropertyList: XML and binary ("bplist00") lists into
// json values. Iterative throughout (containers being read sit on a heap
// stack), so a file nested a hundred thousand levels deep costs memory in
// proportion to its size, never stack; binary objects shared or referenced
// in a cycle are bounded too. Values PropertyList could not write back are
// left out and listed, the rest kept. Any thread; no shared state.
class PropertyListReader {
public:
    // The value and what was left out of it; an error (kMalformed) for
    // anything that is not a property list.
    using Result = ErrorOr<PropertyList::Contents>;

    static Result read(std::string_view bytes);
};

}  // namespace foundation
