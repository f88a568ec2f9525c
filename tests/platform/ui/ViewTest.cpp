// Geometry, hierarchy, coordinate conversion and hit testing of views.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "UiTestSupport.h"

using namespace ui;

namespace {

// Builds small view trees by hand, changes one property at a time and compares the results with
// fixed numbers. The trees are made of shared pointers, while lookups such as superview and
// hitTest yield raw pointers, so each test keeps its views in locals until its checks are done.
// Within a test the steps build on each other: later expectations depend on the transforms, bounds
// and child order left by earlier ones. Hit testing instead runs from a table, with a new tree for
// each row.
constexpr double kEps = 1e-9;

// Compares each component with a tolerance because rotated frames come from sines and cosines of a
// rounded M_PI, so exact equality could fail.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-6);
    EXPECT_NEAR(r.y(), y, 1e-6);
    EXPECT_NEAR(r.width(), w, 1e-6);
    EXPECT_NEAR(r.height(), h, 1e-6);
}

class ViewTest : public uitest::UiTest {};

TEST_F(ViewTest, FrameFollowsCentreBoundsAndTransform) {
    auto v = std::make_shared<View>(Rect(10, 20, 100, 50));
    expectRect(v->frame(), 10, 20, 100, 50);
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));

    // The centre (60, 45) stays put while the 100 by 50 box becomes 50 by 100, so the origin is 60
    // - 25 = 35 and 45 - 50 = -5.
    v->setTransform(Transform::rotation(M_PI / 2));
    // A quarter turn about the centre: the frame is the turned box.
    expectRect(v->frame(), 35, -5, 50, 100);
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));

    // The transform replaces the quarter turn instead of adding to it. About the same centre the
    // box is 200 by 25, giving x = 60 - 100 and y = 45 - 12.5.
    v->setTransform(Transform::scale(2, 0.5));
    expectRect(v->frame(), -40, 32.5, 200, 25);

    v->setTransform(Transform::identity());
    // New bounds resize the view about its centre: 60 - 20 = 40 and 45 - 20 = 25. The bounds
    // origin (5, 5) affects only the view's inner coordinates, not its frame.
    v->setBounds(Rect(5, 5, 40, 40));
    expectRect(v->frame(), 40, 25, 40, 40);
}

TEST_F(ViewTest, ConvertsPointsThroughTransformsAndBoundsOrigins) {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto a = std::make_shared<View>(Rect(100, 100, 100, 100));
    auto b = std::make_shared<View>(Rect(10, 10, 20, 20));
    root->addSubview(a);
    a->addSubview(b);
    a->setTransform(Transform::rotation(M_PI));  // turned half round its centre (150, 150)
    // b's top-left (0,0) is at a(10,10), which the half turn puts at (190,190).
    Point p = b->convertPointToView(Point{0, 0}, root.get());
    EXPECT_NEAR(p.x, 190, 1e-6);
    EXPECT_NEAR(p.y, 190, 1e-6);
    // The reverse conversion must undo the half turn and both offsets, bringing the same root
    // point back to b's origin.
    Point back = b->convertPointFromView(Point{190, 190}, root.get());
    EXPECT_NEAR(back.x, 0, 1e-6);
    EXPECT_NEAR(back.y, 0, 1e-6);

    a->setTransform(Transform::identity());
    a->setBounds(Rect(50, 0, 100, 100));  // scrolled: content moves left by 50
    // In x, b sits at 10 in a's coordinates, less the bounds origin 50, plus a's frame at 100,
    // which makes 60. In y nothing is scrolled, so it is 10 + 100 = 110.
    p = b->convertPointToView(Point{0, 0}, root.get());
    EXPECT_NEAR(p.x, 60, kEps);
    EXPECT_NEAR(p.y, 110, kEps);
    // Between siblings of different parents.
    auto c = std::make_shared<View>(Rect(200, 300, 10, 10));
    root->addSubview(c);
    // The path goes up to the shared root, where the point is (60, 110), then down into c by
    // subtracting its origin (200, 300).
    p = b->convertPointToView(Point{0, 0}, c.get());
    EXPECT_NEAR(p.x, -140, kEps);
    EXPECT_NEAR(p.y, -190, kEps);
}

TEST_F(ViewTest, SubviewOrderAndMoves) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back of the order, so the children are now c, a, b.
    root->insertSubviewAt(c, 0);
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[0], c);
    root->bringSubviewToFront(c.get());
    EXPECT_EQ(root->subviews().back(), c);
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(root->subviews().front(), b);
    // The order before this call is b, a, c. Since b is already a child, it is moved, and taking
    // it out shifts a's index down, which is why the check compares relative positions.
    root->insertSubviewAbove(b, a.get());
    EXPECT_EQ(root->indexOfSubview(b.get()), root->indexOfSubview(a.get()) + 1);

    auto other = std::make_shared<View>();
    other->addSubview(a);  // moves
    EXPECT_EQ(a->superview(), other.get());
    EXPECT_EQ(root->indexOfSubview(a.get()), -1);
    a->setTag(7);
    EXPECT_EQ(other->viewWithTag(7), a.get());
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
}

// Records window notices in call order. The first hook reads the destination from its argument,
// while the second reads window(), so a "did" entry also shows that the view's window was already
// updated by then.
class WindowWatcher : public View {
public:
    std::vector<std::string> log;
    void willMoveToWindow(Window* w) override { log.push_back(w ? "will:in" : "will:out"); }
    void didMoveToWindow() override { log.push_back(window() ? "did:in" : "did:out"); }
};

TEST_F(ViewTest, WindowMoveNoticesReachTheWholeSubtree) {
    auto w = makeKeyWindow();
    auto parent = std::make_shared<WindowWatcher>();
    auto child = std::make_shared<WindowWatcher>();
    parent->addSubview(child);
    // Joining a parent that has no window must send no notices. The exact log comparisons below
    // rely on this.
    EXPECT_TRUE(child->log.empty());
    w->addSubview(parent);
    EXPECT_EQ(parent->log, (std::vector<std::string>{"will:in", "did:in"}));
    EXPECT_EQ(child->log, (std::vector<std::string>{"will:in", "did:in"}));
    EXPECT_EQ(child->window(), w.get());
    parent->removeFromSuperview();
    EXPECT_EQ(child->log.back(), "did:out");
    EXPECT_EQ(child->window(), nullptr);
}

// Hit testing: a table of situations, each with the view expected under
// the point (by tag, 0 for none).
struct HitCase {
    const char* name;
    // Runs once the tree is complete, because some rows reach the container through superview().
    std::function<void(View& front, View& back)> setup;
    Point point;
    int expected;
};

TEST_F(ViewTest, HitTestingHonoursVisibilityTransformsAndOrder) {
    // Front covers 50 to 90 on both axes, centred on (70, 70). Turned by 45 degrees it is a
    // diamond reaching about 28.3 from the centre along each axis: (70, 45) is 25 away and hits,
    // while (52, 52) has offsets adding up to 36 and falls through to back. Scaled by 2 it spans
    // 30 to 110, so it takes in (35, 35).
    std::vector<HitCase> cases = {
        {"front wins where both lie", [](View&, View&) {}, {60, 60}, 2},
        {"back only", [](View&, View&) {}, {20, 20}, 1},
        {"hidden front passes through", [](View& f, View&) { f.setHidden(true); }, {60, 60}, 1},
        {"alpha 0 passes through", [](View& f, View&) { f.setAlpha(0.0); }, {60, 60}, 1},
        {"alpha just under 0.01 passes", [](View& f, View&) { f.setAlpha(0.009); }, {60, 60}, 1},
        {"alpha 0.01 is hit", [](View& f, View&) { f.setAlpha(0.01); }, {60, 60}, 2},
        {"no interaction passes", [](View& f, View&) { f.setUserInteractionEnabled(false); }, {60, 60}, 1},
        {"turned front covers a new corner",
         [](View& f, View&) { f.setTransform(Transform::rotation(M_PI / 4)); }, {70, 45}, 2},
        {"turned front leaves its old corner", [](View& f, View&) { f.setTransform(Transform::rotation(M_PI / 4)); },
         {52, 52}, 1},
        {"scaled front grows", [](View& f, View&) { f.setTransform(Transform::scale(2, 2)); }, {35, 35}, 2},
        {"outside everything", [](View&, View&) {}, {300, 300}, 0},
        {"back brought to front", [](View& f, View& b) { b.superview()->bringSubviewToFront(&b); }, {60, 60}, 1},
        {"hidden parent hides child", [](View&, View& b) { b.superview()->setHidden(true); }, {20, 20}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
        root->setTag(100);
        auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
        back->setTag(1);
        auto front = std::make_shared<View>(Rect(50, 50, 40, 40));
        front->setTag(2);
        auto container = std::make_shared<View>(Rect(0, 0, 200, 200));
        // Shares root's tag so that a hit on either plain background view can be treated as no
        // hit.
        container->setTag(100);
        container->addSubview(back);
        container->addSubview(front);
        root->addSubview(container);
        c.setup(*front, *back);
        View* hit = root->hitTest(c.point, nullptr);
        int tag = hit ? hit->tag() : 0;
        // With the container hidden the hit can land on root, and a point outside root gives null.
        // Both end up as 0.
        if (tag == 100) tag = 0;
        EXPECT_EQ(tag, c.expected);
    }
}

TEST_F(ViewTest, ChildOutsideParentBoundsIsNotHitUnlessParentContainsPoint) {
    auto root = std::make_shared<View>(Rect(0, 0, 300, 300));
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(150, 150, 50, 50));
    root->addSubview(parent);
    parent->addSubview(child);
    // The point lies inside the child's area, 150 to 200, but outside the parent's 0 to 100. The
    // search rejects the parent before it looks at its children, so root itself is the answer.
    EXPECT_EQ(root->hitTest(Point{160, 160}, nullptr), root.get());
}

}  // namespace
