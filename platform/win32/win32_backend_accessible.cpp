// The Windows backend's side of the accessible tree: the MSAA objects read
// the core's tree through it, a client's press goes up as the core's posted
// action, and the core's changes go out as the system's events.
#include "platform/core/accessible.h"
#include "platform/win32/win32_accessible.h"
#include "platform/win32/win32_backend.h"

namespace trez::win32 {

namespace {

native::AccRole RoleOf(AccessibleRole r) {
    switch (r) {
        case AccessibleRole::Dialog: return native::AccRole::Dialog;
        case AccessibleRole::Alert: return native::AccRole::Alert;
        case AccessibleRole::Label: return native::AccRole::Label;
        case AccessibleRole::PushButton: return native::AccRole::PushButton;
        case AccessibleRole::Picture: return native::AccRole::Picture;
    }
    return native::AccRole::Picture;
}

}  // namespace

bool Win32Backend::Node(std::uint32_t window, int child, native::AccNode& out) {
    auto n = Core().AccessibleNodeAt(window, child);
    if (!n) return false;
    out.role = RoleOf(n->role);
    // A label's name is its text, as the system's static controls give it.
    out.name = n->role == AccessibleRole::Label && n->name.empty() ? n->text : n->name;
    out.focused = n->states & kAccFocused;
    out.focusable = n->states & kAccFocusable;
    out.invisible = !(n->states & kAccShowing);
    out.unavailable = !(n->states & kAccEnabled);
    out.has_action = n->actions > 0;
    out.x = n->bounds.left;
    out.y = n->bounds.top;
    out.width = n->bounds.Width();
    out.height = n->bounds.Height();
    return true;
}

int Win32Backend::ChildCount(std::uint32_t window) {
    auto w = Core().AccessibleSnapshot(window);
    return w ? static_cast<int>(w->children.size()) : 0;
}

bool Win32Backend::Press(std::uint32_t window, int child) { return Core().RequestAccessibleAction(window, child, 0); }

void Win32Backend::AccessibleChanged(const AccessibleEvent& e) {
    native::Handle n = Find(e.hwnd);
    const bool ends = e.change == AccessibleChange::WindowHidden || e.change == AccessibleChange::Destroyed;
    const bool was_told = ends && dialogs_told_.erase(e.hwnd) > 0;
    if (!n) return;
    switch (e.change) {
        case AccessibleChange::WindowShown: {
            dialogs_told_.insert(e.hwnd);
            native::NotifyAccessible(n, native::AccEvent::DialogStart, -1);
            auto self = Core().AccessibleNodeAt(e.hwnd, -1);
            if (self && self->role == AccessibleRole::Alert) native::NotifyAccessible(n, native::AccEvent::Alert, -1);
            break;
        }
        case AccessibleChange::WindowHidden:
        case AccessibleChange::Destroyed:
            // An error box goes with its window, never hidden first: its
            // dialog ends all the same.
            if (was_told) native::NotifyAccessible(n, native::AccEvent::DialogEnd, -1);
            break;
        case AccessibleChange::Focus: native::NotifyAccessible(n, native::AccEvent::Focus, e.child); break;
        case AccessibleChange::Name: native::NotifyAccessible(n, native::AccEvent::NameChange, e.child); break;
        case AccessibleChange::Bounds: native::NotifyAccessible(n, native::AccEvent::LocationChange, e.child); break;
        case AccessibleChange::State: native::NotifyAccessible(n, native::AccEvent::StateChange, e.child); break;
        case AccessibleChange::Caret: break;  // MSAA has no reader's caret in static text
    }
}

}  // namespace trez::win32
