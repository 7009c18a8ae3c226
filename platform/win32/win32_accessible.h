// Screen readers on Windows: each of our windows answers WM_GETOBJECT with an
// MSAA object (IAccessible) for its client area, served from the core's
// accessible tree, and tells clients of changes (NotifyWinEvent). Plain
// types only, as in win32_native.h.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32/win32_native.h"

namespace trez::win32::native {

enum class AccRole { Dialog, Alert, Label, PushButton, Picture };

struct AccNode {
    AccRole role = AccRole::Label;
    std::string name;  // Windows-1252; empty for none
    bool focused = false, focusable = false;
    bool invisible = false;    // not on the screen now
    bool unavailable = false;  // disabled
    bool has_action = false;   // "Press"
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

// Where the objects read the tree and send a client's action: the Windows
// backend, from the core. Windows are the core's handles.
class AccessibleSource {
public:
    // The window itself for child -1, else its child; false when the
    // window is not shown or has no such child.
    virtual bool Node(std::uint32_t window, int child, AccNode& out) = 0;
    virtual int ChildCount(std::uint32_t window) = 0;
    // Posts the child's action for later; false when there is none. Never
    // runs it inside the client's call.
    virtual bool Press(std::uint32_t window, int child) = 0;

protected:
    ~AccessibleSource() = default;
};

void SetAccessibleSource(AccessibleSource* source);

// WM_GETOBJECT for `window` (core handle `core`): true with the answer in
// `result` for the client area, false to leave it to the system.
bool AnswerGetObject(Handle window, std::uint32_t core, std::uintptr_t wParam, std::intptr_t lParam,
                     std::intptr_t& result);

// The window is going: its clients lose its object.
void ForgetAccessible(Handle window);

// Clients lose their objects, and the libraries serving them are unloaded:
// the program's end.
void StopAccessible();

enum class AccEvent { DialogStart, DialogEnd, Alert, Focus, NameChange, LocationChange, StateChange };
// Tells listening clients; `child` -1 is the window itself.
void NotifyAccessible(Handle window, AccEvent event, int child);

}  // namespace trez::win32::native
