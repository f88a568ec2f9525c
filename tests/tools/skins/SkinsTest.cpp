#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestSupport.h"
#include "tools/skins/Skins.h"

namespace fs = std::filesystem;

// The skins are written into a folder made when missing; a folder that
// cannot be made is an error that names it and the system's reason.
TEST(Skins, WritesEveryImageOrNamesWhatItCouldNotWrite) {
    zbtest::TempDir dir;
    std::ofstream(dir.path() / "file") << "in the way";
    struct Case {
        const char* name;
        fs::path target;
        bool written;
    } cases[] = {
        {"a folder still to make", dir.path() / "new" / "skins", true},
        {"a folder under a file", dir.path() / "file" / "skins", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = zibboskins::writeSkins(c.target);
        ASSERT_EQ(written.hasValue(), c.written);
        if (c.written) {
            for (const auto& image : zibboskins::skinImages())
                EXPECT_EQ(fs::file_size(c.target / image.name), image.data.size()) << image.name;
        } else {
            EXPECT_NE(written.error().message.find(c.target.string()), std::string::npos) << written.error().message;
            EXPECT_NE(written.error().message.find("Not a directory"), std::string::npos) << written.error().message;
        }
    }
}
