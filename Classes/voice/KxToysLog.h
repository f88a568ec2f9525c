#pragma once

// When each toy of the toy line was last recognised, kept in the user
// defaults ("character_<name>", seconds since 1970 as a float) and reported
// with the grid request as "toy<name>".

#include <cstdio>
#include <optional>
#include <string>

class KxToysLog {
public:
    static constexpr int kToyCount = 3;  // 0 "Zibbo", 1 "Velvette", 2 "Sprocket"

    // Stores the current time for the toy and saves the user defaults.
    static void seenToy(int toy);

    // Adds "toy<name>" = whole seconds ("%.0f") for every toy recorded so far
    // through the grid client's addOptionalUrlParameter(value, key).
    template <typename Grid>
    static void addToysUsageParams(Grid& grid) {
        for (int toy = 0; toy < kToyCount; ++toy) {
            float seen = lastSeen(toy);
            if (seen > 0) {
                char value[64];
                std::snprintf(value, sizeof value, "%.0f", static_cast<double>(seen));
                grid.addOptionalUrlParameter(std::string(value), "toy" + *getToyNameForCharacter(toy));
            }
        }
    }

    static std::optional<std::string> getToyKeyForCharacter(int toy);
    static std::optional<std::string> getToyNameForCharacter(int toy);

    // The stored time for the toy, 0 when none.
    static float lastSeen(int toy);
};
