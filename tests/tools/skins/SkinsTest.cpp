#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "tools/skins/Skins.h"

namespace fs = std::filesystem;

// The skins are written into a folder made when missing; a folder that
// cannot be made, or a skin that cannot be written, is an error that names
// it and what is in the way or the system's reason.
TEST(Skins, WritesEveryImageOrNamesWhatItCouldNotWrite) {
    zbtest::TempDir dir;
    zbtest::writeFile(dir.path() / "file", "in the way");
    const std::string firstSkin = zibboskins::skinImages().at(0).name;
    fs::create_directories(dir.path() / "taken" / firstSkin / "x");
    struct Case {
        const char* name;
        fs::path target;
        // The failure's message, or none when every skin is written.
        std::string message;
    } cases[] = {
        {"a folder still to make", dir.path() / "new" / "skins", ""},
        {"a folder under a file", dir.path() / "file" / "skins",
         "cannot create " + (dir.path() / "file" / "skins").string() + ": Not a directory"},
        {"a skin's name taken by a folder", dir.path() / "taken",
         "cannot write " + (dir.path() / "taken" / firstSkin).string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = zibboskins::writeSkins(c.target);
        ASSERT_EQ(written.hasValue(), c.message.empty());
        if (c.message.empty()) {
            for (const auto& image : zibboskins::skinImages())
                EXPECT_EQ(fs::file_size(c.target / image.name), image.data.size()) << image.name;
        } else {
            EXPECT_EQ(written.error().message, c.message);
        }
    }
}
