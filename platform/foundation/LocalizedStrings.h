#pragma once

// Texts shown to the user, in the user's language. The app ships one table
// per language in its resources folder, "strings/<language>.json": a JSON
// object from the English text to its translation. The English text is the
// key and the answer wherever no table of the user's languages has it. Any
// thread.

#include <string>

namespace foundation {

class LocalizedStrings {
public:
    static constexpr const char* kFolder = "strings";

    // The translation of `key` from the first of the user's preferred
    // languages (DeviceProfile) whose table has it ("pt-BR" looks in "pt-BR",
    // then "pt"); else `key`.
    static std::string get(const std::string& key);
    // Forgets the tables read so far (after the resources or languages change).
    static void reload();
};

inline std::string localizedString(const std::string& key) { return LocalizedStrings::get(key); }

}  // namespace foundation
