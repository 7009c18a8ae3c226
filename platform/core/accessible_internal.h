// The accessible tree's parts that only the core and tests use.
#pragma once
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/vcl.h"

namespace trez {

// What the door (CoreEvents) answers backends with; tests may ask directly.
// The shown windows, in order of showing (a stacked box after the window
// below it).
std::vector<HWND> AccessibleWindows();
// The window's tree now; nothing for a handle that is not a shown window.
std::optional<AccessibleWindow> AccessibleSnapshot(HWND hwnd);
// One node: child -1 is the window itself. Nothing when out of range.
std::optional<AccessibleNode> AccessibleNodeAt(HWND hwnd, int child);

// A client asks for a node's action. Never run inside the client's call: it
// is posted, and the core does it as the click it stands for when its turn
// comes in the queue, if the window is still shown and enabled then. False
// (and nothing posted) for an unknown window, child or action.
bool RequestAccessibleAction(HWND hwnd, int child, int action);
// A client asks that a node take the keyboard (CoreEvents says when).
bool RequestAccessibleFocus(HWND hwnd, int child);
// A label's characters, one screen box each, as the next paint draws them.
std::vector<Rect> AccessibleCharacterBoxes(HWND hwnd, int child);
// A reader's caret in a label: kept per showing, 0 when the window shows.
bool SetAccessibleCaret(HWND hwnd, int child, int offset);
int AccessibleCaret(HWND hwnd, int child);

// The action's name ("press"); empty when the node has no such action.
std::string AccessibleActionName(HWND hwnd, int child, int action);

// The application's name (its title), for the tree's root.
std::string AccessibleApplicationName();

// The core's own calls, after a form changed; they compare with what the
// tree said before and report the difference to the backend.
void AccessibleFormChanged(TForm& form);
void AccessibleFormDestroyed(HWND hwnd);

// The message a client's action is posted as; handled by the form like the
// click it stands for. wParam: the child; lParam: AccessibleActionParam.
constexpr UINT WM_ACCESSIBLE_ACTION = 0x03F0;

// A form's controls in the order it made them: the children's indices.
std::vector<TControl*> AccessibleControls(const TForm& form);
// The form's tree as it is now; `active` when it is the window taking input.
AccessibleWindow BuildAccessibleWindow(TForm& form, bool active);
// Trees built so far, for tests: a client's question builds at most the one
// window it names, however many are shown.
long long AccessibleWindowsBuilt();

// Kept by the change reports (accessible_events.cpp): the shown windows in
// order of showing, and the one among them that takes input.
std::vector<HWND> ShownAccessibleWindows();
HWND ActiveAccessibleWindow();
// How many times the window has been shown: a request names the showing it
// was made in, and a later showing does not answer it.
unsigned AccessibleShowing(HWND hwnd);

// WM_ACCESSIBLE_ACTION's lParam: the action and the showing.
constexpr LPARAM AccessibleActionParam(int action, unsigned showing) {
    return static_cast<LPARAM>((showing & 0xFFFFFFu) << 7 | (static_cast<unsigned>(action) & 0x7Fu));
}

// A client's action when its message comes: what a click on the child does.
void DoAccessibleAction(TForm& form, WPARAM child, LPARAM action);

}  // namespace trez
