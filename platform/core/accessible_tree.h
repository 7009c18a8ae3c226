// The accessible tree (accessible.h) as a backend that serves it to assistive
// clients reads it: handed to the backend beside its door (CoreEvents), and
// taken by the AT-SPI and MSAA code. The core keeps the only copy; every
// answer is built afresh from the forms.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/wintypes.h"

namespace trez {

class AccessibleTree {
public:
    // The shown windows in order of showing; a window's tree, or one node
    // (child -1: the window), nothing when out of range.
    virtual std::vector<HWND> AccessibleWindows() const = 0;
    virtual std::optional<AccessibleWindow> AccessibleSnapshot(HWND hwnd) const = 0;
    virtual std::optional<AccessibleNode> AccessibleNodeAt(HWND hwnd, int child) const = 0;
    // The action's name ("press"), empty for none; the tree root's name.
    virtual std::string AccessibleActionName(HWND hwnd, int child, int action) const = 0;
    virtual std::string AccessibleApplicationName() const = 0;
    // A client asks for an action: posted and done as the click it stands
    // for when its turn comes, never inside this call. False, and nothing
    // posted, for an unknown window, child or action, or a disabled window.
    virtual bool RequestAccessibleAction(HWND hwnd, int child, int action) = 0;
    // A client asks that a node take the keyboard: only a button that can
    // take it now does, and its window is then given the keys. False for
    // anything else, and nothing changes.
    virtual bool RequestAccessibleFocus(HWND hwnd, int child) = 0;
    // A label's characters as drawn, one screen box each (empty for other
    // nodes); and a reader's caret put at `offset` (0..length), false out
    // of range or for anything but a label.
    virtual std::vector<Rect> AccessibleCharacterBoxes(HWND hwnd, int child) const = 0;
    virtual bool SetAccessibleCaret(HWND hwnd, int child, int offset) = 0;

protected:
    ~AccessibleTree() = default;
};

}  // namespace trez
