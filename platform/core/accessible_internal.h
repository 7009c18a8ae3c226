// The accessible tree's parts that only the core uses.
#pragma once
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/vcl.h"

namespace trez {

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
