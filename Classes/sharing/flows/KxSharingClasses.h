#pragma once

// The sharing flow classes by name, with their base classes, so that a class
// name stored in a file or the user defaults can be restored ("a name with
// no class behind it gives none") and asked whether it is a given class or
// derives from it. The flow classes are those of the sharing targets
// (KxSharingTargets). Any thread (the table is constant).

#include <optional>
#include <string>

class KxSharingClasses {
public:
    // Whether a flow class of this name exists.
    static bool exists(const std::string& name);
    // The base class's name; none for a root or an unknown name.
    static std::optional<std::string> superclassOf(const std::string& name);
    // Whether `name` is `base` or derives from it (false for unknown names).
    static bool isClassOrDerived(const std::string& name, const std::string& base);
};
