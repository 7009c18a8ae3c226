/*
 * Rewrites the boxes of a wrapped accessible tree so that they count from their window's client
 * corner, in compositor units. Each query here asks the wrapped tree first and hands back an empty
 * answer as it is; otherwise it takes the window's own box as the origin and puts the rectangles
 * through FromWindow.
 */
#include "platform/freedesktop/window_relative_tree.h"

#include <algorithm>

namespace trez::freedesktop {

namespace {

// v * units / pixels, rounded down or up.
int Down(int v, UnitScale s) {
    // Integer division cuts toward zero, so a negative product is rounded down by hand: at 2
    // pixels to 1 unit, -3 gives -((3 + 1) / 2) = -2, while 3 gives 1.
    const long long n = static_cast<long long>(v) * s.units;
    return static_cast<int>(n >= 0 ? n / s.pixels : -((-n + s.pixels - 1) / s.pixels));
}
int Up(int v, UnitScale s) { return -Down(-v, s); }

}  // namespace

Rect WindowRelativeTree::FromWindow(const Rect& box, const Rect& origin, UnitScale scale) {
    // A ratio with a zero or negative part becomes 1 to 1, so Down never divides by zero.
    const UnitScale s = scale.pixels > 0 && scale.units > 0 ? scale : UnitScale{};
    return {Down(box.left - origin.left, s), Down(box.top - origin.top, s), Up(box.right - origin.left, s),
            Up(box.bottom - origin.top, s)};
}

std::optional<AccessibleWindow> WindowRelativeTree::AccessibleSnapshot(HWND hwnd) const {
    auto w = tree_.AccessibleSnapshot(hwnd);
    if (!w) return w;
    // A copy, because the window's bounds are overwritten before the children are converted.
    const Rect origin = w->window.bounds;
    const UnitScale scale = scale_(hwnd);
    w->window.bounds = FromWindow(origin, origin, scale);
    for (AccessibleNode& n : w->children) n.bounds = FromWindow(n.bounds, origin, scale);
    return w;
}

std::optional<AccessibleNode> WindowRelativeTree::AccessibleNodeAt(HWND hwnd, int child) const {
    auto n = tree_.AccessibleNodeAt(hwnd, child);
    if (!n) return n;
    const auto window = child < 0 ? n : tree_.AccessibleNodeAt(hwnd, -1);
    if (!window) return std::nullopt;
    n->bounds = FromWindow(n->bounds, window->bounds, scale_(hwnd));
    return n;
}

std::vector<Rect> WindowRelativeTree::AccessibleCharacterBoxes(HWND hwnd, int child) const {
    std::vector<Rect> boxes = tree_.AccessibleCharacterBoxes(hwnd, child);
    if (boxes.empty()) return boxes;
    const auto window = tree_.AccessibleNodeAt(hwnd, -1);
    if (!window) return {};
    const UnitScale scale = scale_(hwnd);
    for (Rect& b : boxes) b = FromWindow(b, window->bounds, scale);
    return boxes;
}

}  // namespace trez::freedesktop
