/*
 * Checks add-on categories and named enum values. A category goes through an archive object and
 * property list XML and back, and its list of add-ons is filled, sorted and emptied again. Sorting
 * relies on the comparison each add-on supplies, which a small test item provides here. Damaged
 * archives must give default fields or no category, and must not throw.
 */
#include <gtest/gtest.h>

#include "KxMarketing/Utils/KxAddonCategory.h"
#include "KxMarketing/Utils/KxEnum.h"
#include "platform/foundation/PropertyList.h"

namespace {

// An add-on with nothing but a position. The comparison returns the difference, so 1 against 3
// gives -2 and sorts first; the cast requires every item in the list to be of this type.
class Positioned : public KxAddonItem {
public:
    explicit Positioned(int position) : position(position) {}
    int comparePositionsFromGrid(const KxAddonItem& other) const override {
        return position - static_cast<const Positioned&>(other).position;
    }
    int position;
};

TEST(KxAddonCategory, ArchiveRoundTripsThroughAPropertyListAndLeavesTheAddonsOut) {
    auto c = KxAddonCategory::initWithCategoryId("hats");
    c->setDescription("Hats & caps");
    c->setFolder("addons/hats");
    c->setIconUrlSuffix("_hat.png");
    c->setPosition(-7);
    c->setCategoryFolder("hats");
    c->setHidden(true);
    c->setShowIndexList(true);
    // Added only to show that the archive leaves it out: the category read back has an empty list.
    c->addAddon(std::make_shared<Positioned>(1));

    const auto xml = foundation::PropertyList::toXml(c->encodeWithCoder());
    ASSERT_TRUE(xml);
    const auto back = KxAddonCategory::initWithCoder(*foundation::PropertyList::parse(*xml));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->encodeWithCoder(), c->encodeWithCoder());
    EXPECT_EQ(back->categoryId(), "hats");
    EXPECT_TRUE(back->addons().empty());
}

TEST(KxAddonCategory, ABrokenArchiveGivesEmptyFieldsOrNothing) {
    EXPECT_FALSE(KxAddonCategory::initWithCoder(nlohmann::json::array()));
    // Each field has a wrong value: a number for the text, 2^40 for an int, and text for a bool.
    // Each one falls back to its own default, and the category is still made.
    auto c = KxAddonCategory::initWithCoder({{"category", 5}, {"position", 1LL << 40}, {"hidden", "yes"}});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->categoryId(), "");
    EXPECT_EQ(c->position(), 0);
    EXPECT_FALSE(c->hidden());
}

TEST(KxAddonCategory, AddonsAreListedOnceAndSortedByTheirOwnRule) {
    KxAddonCategory c("c");
    auto a = std::make_shared<Positioned>(3), b = std::make_shared<Positioned>(1), d = std::make_shared<Positioned>(2);
    // The first item is passed twice, so four calls leave three entries.
    for (const auto& item : {a, b, a, d}) c.addAddon(item);
    ASSERT_EQ(c.addons().size(), 3u);
    c.sortItems();
    EXPECT_EQ(c.addons(), (std::vector<std::shared_ptr<KxAddonItem>>{b, d, a}));
    c.removeAddon(d);
    EXPECT_EQ(c.addons().size(), 2u);

    KxAddonCategory low("l"), high("h");
    low.setPosition(1);
    high.setPosition(2);
    EXPECT_EQ(low.comparePositions(high), -1);
    EXPECT_EQ(high.comparePositions(low), 1);
    EXPECT_EQ(low.comparePositions(low), 0);
    // Takes over the other category's position but keeps its own id.
    low.updateWithCategory(high);
    EXPECT_EQ(low.position(), 2);
    EXPECT_EQ(low.categoryId(), "l");
}

TEST(KxEnum, ValuesStayValidForTheWholeProcess) {
    KxEnum& red = KxEnum::make(1, "red");
    KxEnum& green = KxEnum::make(2, "green");
    // Reads the first value after the second was made, so references handed out earlier must
    // survive later calls.
    EXPECT_EQ(red.description(), "red");
    EXPECT_EQ(green.ordinal(), 2u);
    green.setName("lime");
    EXPECT_EQ(green.name(), "lime");
    EXPECT_EQ(red.name(), "red");
}

}  // namespace
