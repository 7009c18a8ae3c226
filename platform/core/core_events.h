// The one door through which a backend's events come up into the core. A
// backend is handed it when it is set (SetBackend) and reaches the core
// through nothing else.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/wintypes.h"

namespace trez {

class CoreEvents {
public:
    // A message for one of the core's windows (0: the application's own).
    // Messages for windows the core no longer has are dropped.
    virtual void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The window system asks to close the application itself (its task-bar
    // entry, a termination signal); queued, the core decides what it means.
    virtual void RequestAppClose() = 0;
    // The session ends (log-off, shut-down) inside whatever loop runs: the
    // core cleans up at once and gives the exit code. The caller then ends
    // the process without returning into the loops.
    virtual int EndSession() = 0;
    // Nothing waits in the queue: a blocking wait may go on waiting.
    virtual bool QueueEmpty() const = 0;
    // The system's colours may have changed (a theme, high contrast): the
    // core reads them again and repaints the open windows if any did.
    virtual void SystemColorsChanged() = 0;

    // The accessible tree (accessible.h), for backends that serve it to
    // assistive clients. The shown windows in order of showing; a window's
    // tree, or one node (child -1: the window), nothing when out of range.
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
    ~CoreEvents() = default;
};

}  // namespace trez
