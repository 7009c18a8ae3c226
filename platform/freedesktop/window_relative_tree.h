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

class WindowRelativeTree final : public AccessibleTree {
public:
    // `scale`: how many of the core's pixels make one of the compositor's
    // units in a shown window (1 and up).
    WindowRelativeTree(AccessibleTree& tree, std::function<int(HWND)> scale)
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
    // at `origin`, counted from that corner and divided by `scale`; a part
    // of a unit counts as a whole one.
    static Rect FromWindow(const Rect& box, const Rect& origin, int scale);

private:
    AccessibleTree& tree_;
    std::function<int(HWND)> scale_;
};

}  // namespace trez::freedesktop
