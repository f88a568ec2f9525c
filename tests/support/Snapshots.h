#pragma once

// Pictures of views for checking by eye, written only when the environment
// names a folder for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

namespace zbtest {

enum class SnapshotLayout { AsIs, LayOutFirst };

// Draws `view` into `fileName` in the folder that $`folderVariable` names
// (made if missing), laid out first with LayOutFirst; does nothing at all
// when the variable is unset.
inline void saveSnapshot(ui::View& view, const std::string& fileName, SnapshotLayout layout = SnapshotLayout::AsIs,
                         const char* folderVariable = "ZB_UI_SNAPSHOT_DIR") {
    const char* dir = std::getenv(folderVariable);
    if (!dir) return;
    std::filesystem::create_directories(dir);
    if (layout == SnapshotLayout::LayOutFirst) view.layoutIfNeeded();
    EXPECT_TRUE(ui::Renderer::writePNG(view, std::filesystem::path(dir) / fileName).hasValue());
}

}  // namespace zbtest
