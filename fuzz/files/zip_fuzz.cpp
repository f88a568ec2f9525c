// libFuzzer target: a zip as a download could hold it, through the zip
// extraction job's worker (run on the fuzzing thread) into a destination
// that already holds a file and a link to a folder outside. After each input
// nothing may have landed outside the destination, the link's folder must
// still be empty, and no link may have been made.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "FuzzFolder.h"
#include "KxMarketing/Archive/KxExtractZip.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfolder::root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = fuzzfolder::freshCase();
    const fs::path zip = dir / "news.zip";
    const fs::path dest = dir / "news";
    const fs::path outside = dir / "outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    std::ofstream(dest / "index.html") << "old page";
    fs::create_directory_symlink("../outside", dest / "pages");
    std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    int calls = 0;
    auto job = KxExtractZip::initWithZIPPath(zip, dest, [&](const foundation::OptError&) { ++calls; });
    // A staging folder for inputs of odd length: extracted there, then moved.
    if (size % 2 == 1) job->setTmpPath((dir / "staging").string());
    job->extractFileInBackground();
    foundation::RunLoop::main().runUntilIdle();
    if (calls != 1) abort();

    fuzzfolder::checkNothingLanded({dest, zip, dir / "staging"}, {outside}, {dest / "pages"});
    return 0;
}
