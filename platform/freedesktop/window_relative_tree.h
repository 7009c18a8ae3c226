// The accessible tree as readers get it where a window's place on the
// screen is unknown (Wayland): every window at 0,0, each node counted from
// its window's client area, in the compositor's units rather than the
// buffer's pixels. Readers' screen coordinates are then the same as their
// window coordinates, as toolkits give them there.
#pragma once
#include <functional>
#include <utility>

#include "platform/core/accessible_tree.h"

namespace trez::freedesktop {

// How many of the core's pixels make how many of the compositor's units in
// a shown window: 2 to 1 at scale 2, 3 to 2 at 1.5. A ratio, not a number,
// so that a fractional scale divides exactly.
struct UnitScale {
    int pixels = 1, units = 1;
};

class WindowRelativeTree final : public AccessibleTree {
public:
    WindowRelativeTree(AccessibleTree& tree, std::function<UnitScale(HWND)> scale)
        : tree_(tree), scale_(std::move(scale)) {}

    std::vector<HWND> AccessibleWindows() const override { return tree_.AccessibleWindows(); }
    std::optional<AccessibleWindow> AccessibleSnapshot(HWND hwnd) const override;
    std::optional<AccessibleNode> AccessibleNodeAt(HWND hwnd, int child) const override;
    std::string AccessibleActionName(HWND hwnd, int child, int action) const override {
        return tree_.AccessibleActionName(hwnd, child, action);
    }
    std::string AccessibleApplicationName() const override { return tree_.AccessibleApplicationName(); }
    bool RequestAccessibleAction(HWND hwnd, int child, int action) override {
        return tree_.RequestAccessibleAction(hwnd, child, action);
    }
    bool RequestAccessibleFocus(HWND hwnd, int child) override { return tree_.RequestAccessibleFocus(hwnd, child); }
    std::vector<Rect> AccessibleCharacterBoxes(HWND hwnd, int child) const override;
    bool SetAccessibleCaret(HWND hwnd, int child, int offset) override {
        return tree_.SetAccessibleCaret(hwnd, child, offset);
    }

    // A box the core gives on the screen, in a window whose client area is
    // at `origin`, counted from that corner and in units of `scale`; a part
    // of a unit counts as a whole one.
    static Rect FromWindow(const Rect& box, const Rect& origin, UnitScale scale);

private:
    AccessibleTree& tree_;
    std::function<UnitScale(HWND)> scale_;
};

}  // namespace trez::freedesktop
