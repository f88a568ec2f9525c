/*
 * Answers questions about flow class names from a map of name to base, built once from the
 * abstract bases and the rows of the sharing targets. One lookup gives one step up, and
 * isClassOrDerived repeats it until it meets the base or passes a root.
 */
#include "Classes/sharing/flows/KxSharingClasses.h"

#include <map>

#include "Classes/sharing/flows/KxSharingTargets.h"

namespace {

// Class name -> base class name ("" for a root): the abstract flows, and
// the flow classes of every sharing target.
std::map<std::string, std::string> makeTable() {
    std::map<std::string, std::string> classes = {
        {"KxAbstractSharingFlow", ""},
        {"KxAbstractVideoSharingFlow", "KxAbstractSharingFlow"},
        {"KxAbstractImageSharingFlow", "KxAbstractSharingFlow"},
        {"KxAbstractTextSharingFlow", "KxAbstractSharingFlow"},
    };
    for (const auto& target : KxSharingTargets::all())
        for (const auto& flowClass : target.classes) classes.emplace(flowClass.name, flowClass.base);
    return classes;
}

const std::map<std::string, std::string>& table() {
    static const std::map<std::string, std::string> classes = makeTable();
    return classes;
}

}  // namespace

bool KxSharingClasses::exists(const std::string& name) { return table().count(name) != 0; }

std::optional<std::string> KxSharingClasses::superclassOf(const std::string& name) {
    auto it = table().find(name);
    if (it == table().end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool KxSharingClasses::isClassOrDerived(const std::string& name, const std::string& base) {
    // Without this test an unknown name would count as derived from itself.
    if (!exists(name)) return false;
    std::optional<std::string> c = name;
    // "KxMailVideoSharingFlow" meets "KxAbstractSharingFlow" at depth 2; the bound ends the walk
    // should the table ever hold a cycle.
    for (int depth = 0; c && depth < 64; ++depth) {
        if (*c == base) return true;
        c = superclassOf(*c);
    }
    return false;
}
