// libFuzzer target: a 7z archive through the 7z extraction driver, in the
// three ways it is called (one named entry to a file, straight into the
// final folder, through a temporary folder), the final folder already
// holding a file and a link to a folder outside. After each input nothing
// may have landed outside the places the call may write to, the link's
// folder must still be empty, and no link may have been made.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "fuzz/FuzzFolder.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfolder::root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = fuzzfolder::freshCase();
    const fs::path archive = dir / "AnimationsZibbo.7z";
    const fs::path final = dir / "Documents" / "Animations";
    const fs::path tmp = dir / "tmp" / "Extract7z";
    const fs::path single = dir / "single" / "frame.jpg";
    const fs::path outside = dir / "outside";
    fs::create_directories(final);
    fs::create_directories(outside);
    fs::create_directories(single.parent_path());
    std::ofstream(final / "keep.txt") << "older copy";
    std::ofstream(single) << "older frame";
    fs::create_directory_symlink("../../outside", final / "pages");
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // One named entry to a file (a name the seed archives hold); a failure
    // must leave the older file as it was.
    if (LZMAExtractor::extractArchiveEntry(archive, "frames/frame0001.txt", single).isError()) {
        std::ifstream in(single);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (kept != "older frame") abort();
    }
    // Straight into the final folder, then through a temporary folder.
    std::atomic<bool> cancel{false};
    (void)LZMAExtractor::extract7zArchive(archive, final, &cancel);
    (void)LZMAExtractor::extract7zArchiveTmpDir(archive, tmp, final);
    foundation::RunLoop::main().runUntilIdle();

    fuzzfolder::checkNothingLanded({final, dir / "tmp", single, archive}, {outside}, {final / "pages"});
    return 0;
}
