#pragma once

// The folder an extraction fuzzer works in, and the check that an input
// left nothing outside the places it may write to.

#include <filesystem>
#include <string>
#include <vector>

namespace fuzzfolder {

// A private folder under $TMPDIR (made once), with an app home inside it so
// that nothing of the user's is read or written. Also silences the log and
// standard output (the drivers print their errors there).
const std::filesystem::path& root();

// Empties root()/"case" and answers it.
std::filesystem::path freshCase();

// Aborts unless every item below root() is inside one of `allowed` (paths
// below root()/"case", each a file or a folder with what it holds), the app
// home, or one of `emptyFolders`, which must hold nothing; no link may exist
// except those in `links`.
void checkNothingLanded(const std::vector<std::filesystem::path>& allowed,
                        const std::vector<std::filesystem::path>& emptyFolders,
                        const std::vector<std::filesystem::path>& links);

}  // namespace fuzzfolder
