/*
 * Decides whether a path stays below a folder, in two ways. safeRelativePath and linkStaysInside
 * judge the text alone and touch no file; resolvesInside resolves links on disk, then leaves the
 * comparison to liesIn. Text can't show where an existing link leads, so neither way replaces the
 * other.
 */
#include "KxMarketing/Archive/KxArchivePaths.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

// Empty parts are kept ("a//b" gives "a", "", "b"); the callers skip them.
std::vector<std::string> splitComponents(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '/') {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    parts.push_back(current);
    return parts;
}

}  // namespace

std::optional<fs::path> KxArchivePaths::safeRelativePath(const std::string& name) {
    if (name.find('\0') != std::string::npos) return std::nullopt;
    if (!name.empty() && name.front() == '/') return std::nullopt;
    fs::path result;
    for (const auto& part : splitComponents(name)) {
        if (part.empty() || part == ".") continue;
        // Refused even where it would stay inside, as in "a/../b".
        if (part == "..") return std::nullopt;
        result /= part;
    }
    return result;
}

bool KxArchivePaths::linkStaysInside(const std::string& entryName, const std::string& linkTarget) {
    auto entry = safeRelativePath(entryName);
    if (!entry) return false;
    if (linkTarget.empty() || linkTarget.front() == '/') return false;
    if (linkTarget.find('\0') != std::string::npos) return false;
    // The stack holds the folders below the root. For entry "a/b/link" it starts as a, b: target
    // "../../c" empties it and pushes c, while "../../../c" meets an empty stack and is refused.
    std::vector<std::string> stack;
    for (const auto& part : entry->parent_path()) stack.push_back(part.string());
    for (const auto& part : splitComponents(linkTarget)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (stack.empty()) return false;
            stack.pop_back();
        } else {
            stack.push_back(part);
        }
    }
    return true;
}

bool KxArchivePaths::resolvesInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    fs::path resolvedRoot = fs::weakly_canonical(root, ec);
    if (ec) return false;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    return liesIn(resolved, resolvedRoot);
}

bool KxArchivePaths::liesIn(const fs::path& path, const fs::path& root) {
    auto r = root.begin();
    auto p = path.begin();
    // Whole components are compared, so "/out2" doesn't lie in "/out" as a text prefix would
    // suggest.
    for (; r != root.end(); ++r, ++p) {
        // weakly_canonical keeps a trailing empty component for "dir/".
        if (r->empty()) break;
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}
