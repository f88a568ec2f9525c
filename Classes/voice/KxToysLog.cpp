/*
 * Maps a toy number to a name and a defaults key, under which its last sighting is written and
 * read; an unknown number has no key, so nothing is stored and 0 is read.
 */
#include "Classes/voice/KxToysLog.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

void KxToysLog::seenToy(int toy) {
    auto key = getToyKeyForCharacter(toy);
    if (!key) return;
    auto& defaults = foundation::UserDefaults::standard();
    // A float near 1.7e9 moves in steps of 128, so the stored time is good to about a minute.
    defaults.setFloat(static_cast<float>(foundation::Clock::now()), *key);
    defaults.synchronize();
}

std::optional<std::string> KxToysLog::getToyKeyForCharacter(int toy) {
    auto name = getToyNameForCharacter(toy);
    if (!name) return std::nullopt;
    return "character_" + *name;
}

std::optional<std::string> KxToysLog::getToyNameForCharacter(int toy) {
    switch (toy) {
        case 0: return std::string("Zibbo");
        case 1: return std::string("Velvette");
        case 2: return std::string("Sprocket");
        default: return std::nullopt;
    }
}

float KxToysLog::lastSeen(int toy) {
    auto key = getToyKeyForCharacter(toy);
    if (!key) return 0.0f;
    return foundation::UserDefaults::standard().floatForKey(*key);
}
