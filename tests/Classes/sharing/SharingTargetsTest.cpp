/*
 * Walks the table of sharing targets and checks that it agrees with the class registry, both from
 * identifier to row and from flow class to base class.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxSharingClasses.h"
#include "Classes/sharing/flows/KxSharingTargets.h"

TEST(SharingTargets, EveryIdentifierResolvesToItsRowAndEveryFlowClassToItsBase) {
    std::vector<std::string> ids;
    std::set<std::string> classes;
    for (const auto& target : KxSharingTargets::all()) {
        SCOPED_TRACE(target.id);
        ids.push_back(target.id);
        // Compares addresses, so withId must hand back the row in the table itself and not an
        // equal copy.
        EXPECT_EQ(KxSharingTargets::withId(target.id), &target);
        for (const auto& flowClass : target.classes) {
            EXPECT_TRUE(classes.insert(flowClass.name).second) << flowClass.name << " belongs to one target";
            EXPECT_EQ(KxSharingClasses::superclassOf(flowClass.name), flowClass.base);
            EXPECT_TRUE(KxSharingClasses::isClassOrDerived(flowClass.name, "KxAbstractSharingFlow")) << flowClass.name;
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"PHOTOS", "MAIL", "FB", "TW", "YT", "RR", "SW", "TEST"}));
    // Lookup is case-sensitive: FB is a row, fb finds nothing.
    EXPECT_FALSE(KxSharingTargets::withId("fb"));
}
