// The tree as readers get it where windows' places are unknown: counted
// from each window's corner, in the compositor's units.
#include <gtest/gtest.h>

#include <map>

#include "platform/freedesktop/window_relative_tree.h"

namespace {

using trez::AccessibleNode;
using trez::AccessibleWindow;
using trez::Rect;
using trez::freedesktop::UnitScale;
using trez::freedesktop::WindowRelativeTree;

// Each edge is its distance from the window's left or top, times units, divided by pixels. Left
// and top round down, right and bottom round up. At 3/2, a box from 404 to 405 in a window at 400
// runs from 2.67 to 3.33 and becomes 2 to 4. Before the corner, 795 against 800 at 2/1 is -2.5 and
// becomes -3.
TEST(WindowRelativeTree, CountsFromTheWindowInTheCompositorsUnits) {
    struct Case {
        Rect box, origin;
        UnitScale scale;
        Rect out;
    } cases[] = {
        {{480, 394, 555, 419}, {400, 338, 624, 430}, {1, 1}, {80, 56, 155, 81}},
        {{400, 338, 624, 430}, {400, 338, 624, 430}, {1, 1}, {0, 0, 224, 92}},
        {{960, 788, 1110, 838}, {800, 676, 1248, 860}, {2, 1}, {80, 56, 155, 81}},
        // A part of a unit is a whole one, outwards; before the corner too.
        {{801, 677, 804, 678}, {800, 676, 1248, 860}, {2, 1}, {0, 0, 2, 1}},
        {{795, 670, 800, 676}, {800, 676, 1248, 860}, {2, 1}, {-3, -3, 0, 0}},
        // 1.5: three pixels make two units.
        {{403, 341, 406, 344}, {400, 338, 700, 500}, {3, 2}, {2, 2, 4, 4}},
        {{404, 338, 405, 339}, {400, 338, 700, 500}, {3, 2}, {2, 0, 4, 1}},
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {0, 1}, {10, 10, 20, 20}},  // no scale: 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowRelativeTree::FromWindow(c.box, c.origin, c.scale), c.out)
            << c.box.left << "," << c.box.top << " scale " << c.scale.pixels << "/" << c.scale.units;
}

// The smallest tree the wrapper can be put around: one window in pixels, with its children and the
// character boxes of child 0. Any other handle gives nothing.
class OneWindow final : public trez::AccessibleTree {
public:
    AccessibleWindow w;
    std::vector<Rect> boxes;
    std::vector<HWND> AccessibleWindows() const override { return {w.hwnd}; }
    std::optional<AccessibleWindow> AccessibleSnapshot(HWND h) const override {
        return h == w.hwnd ? std::optional(w) : std::nullopt;
    }
    std::optional<AccessibleNode> AccessibleNodeAt(HWND h, int child) const override {
        // The size is cast to int so that the comparison stays signed; unsigned, the child -1
        // would count as past the end. A negative child means the window itself.
        if (h != w.hwnd || child >= static_cast<int>(w.children.size())) return std::nullopt;
        return child < 0 ? w.window : w.children[static_cast<size_t>(child)];
    }
    std::string AccessibleActionName(HWND, int, int) const override { return "press"; }
    std::string AccessibleApplicationName() const override { return "trezvanik"; }
    bool RequestAccessibleAction(HWND, int, int) override { return true; }
    bool RequestAccessibleFocus(HWND, int) override { return true; }
    std::vector<Rect> AccessibleCharacterBoxes(HWND h, int child) const override {
        return h == w.hwnd && child == 0 ? boxes : std::vector<Rect>{};
    }
    bool SetAccessibleCaret(HWND, int, int) override { return true; }
};

TEST(WindowRelativeTree, EveryWayToANodeGivesTheSameBox) {
    OneWindow core;
    core.w.hwnd = 7;
    core.w.window.bounds = {800, 676, 1248, 860};
    AccessibleNode label, button;
    label.bounds = {816, 692, 900, 718};
    button.bounds = {960, 788, 1110, 838};
    core.w.children = {label, button};
    core.boxes = {{816, 692, 830, 718}, {830, 692, 842, 718}};
    // Window 7 has two pixels to a unit and any other has one, so the scale has to be asked for
    // with the right handle.
    WindowRelativeTree readers(core, [](HWND h) { return UnitScale{h == 7 ? 2 : 1, 1}; });

    const auto snap = readers.AccessibleSnapshot(7);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->window.bounds, (Rect{0, 0, 224, 92}));
    // The button lies 160 and 112 pixels from the corner and ends at 310 and 162; halved, that is
    // 80, 56, 155, 81.
    EXPECT_EQ(snap->children[1].bounds, (Rect{80, 56, 155, 81}));
    EXPECT_EQ(readers.AccessibleNodeAt(7, -1)->bounds, snap->window.bounds);
    EXPECT_EQ(readers.AccessibleNodeAt(7, 0)->bounds, snap->children[0].bounds);
    EXPECT_EQ(readers.AccessibleNodeAt(7, 1)->bounds, snap->children[1].bounds);
    // Character boxes are converted like nodes: 816 - 800 = 16 pixels gives 8, and 830 - 800 = 30
    // gives 15, where the second box joins the first.
    EXPECT_EQ(readers.AccessibleCharacterBoxes(7, 0), (std::vector<Rect>{{8, 8, 15, 21}, {15, 8, 21, 21}}));
    // Child 2 is one past the last, window 8 is unknown and the button has no character boxes: the
    // wrapper passes each "nothing" on.
    EXPECT_FALSE(readers.AccessibleNodeAt(7, 2));
    EXPECT_FALSE(readers.AccessibleSnapshot(8));
    EXPECT_TRUE(readers.AccessibleCharacterBoxes(7, 1).empty());
}

}  // namespace
