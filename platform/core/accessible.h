// The accessible tree: what a screen reader is told about each shown window,
// built by the core from the forms it owns. Backends serve it (AT-SPI,
// MSAA): they read it and ask for a client's action through their door
// (CoreEvents), and the core tells them of changes through
// Backend::AccessibleChanged.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/canvas.h"
#include "platform/core/wintypes.h"

namespace trez {

enum class AccessibleRole {
    Dialog,      // the message box, the About box, the farewell dialog
    Alert,       // the error box
    Label,       // static text
    PushButton,
    Picture,     // decoration: never named
};

// States as bits of AccessibleNode::states.
enum AccessibleState : unsigned {
    kAccFocused = 1u << 0,
    kAccFocusable = 1u << 1,
    kAccEnabled = 1u << 2,
    kAccVisible = 1u << 3,    // shown, though maybe covered or of no height
    kAccShowing = 1u << 4,    // some of it is on the screen now
    kAccModal = 1u << 5,      // windows only
    kAccActive = 1u << 6,     // windows only: the one taking input
};

struct AccessibleNode {
    AccessibleRole role = AccessibleRole::Label;
    // Texts are Windows-1252, as everywhere in the core; AccessibleUtf8
    // converts them for a backend that speaks Unicode.
    std::string name;
    std::string text;  // labels: the text as drawn; empty for the others
    unsigned states = 0;
    Rect bounds;       // screen coordinates; a window's is its client area
    int actions = 0;   // push buttons: 1, "press", which is a click
    int caret = 0;     // labels: where a reader's caret stands in the text
};

// A window and its children, in a stable order (the order the window made
// them): a child's index names it for as long as the window lives.
struct AccessibleWindow {
    HWND hwnd = 0;
    AccessibleNode window;
    std::vector<AccessibleNode> children;
};

// Windows-1252 to UTF-8, with the core's one code-page table.
std::string AccessibleUtf8(std::string_view cp1252);

// What changed, as the core tells its backend. A hidden window reports only
// new names (a client may keep them); the rest comes with its next showing.
enum class AccessibleChange {
    WindowShown,
    WindowHidden,
    Focus,    // `child` (-1: the window) now holds the focus
    Name,     // the node's name changed (a label's text with it)
    Bounds,   // the node moved or was resized
    State,    // `state` (one bit, never kAccFocused) became `on`
    Destroyed,  // the window is gone: its handle will not come back
    Caret,    // a label's caret moved (a reader put it there)
};

struct AccessibleEvent {
    AccessibleChange change = AccessibleChange::WindowShown;
    HWND hwnd = 0;
    int child = -1;  // -1: the window itself
    unsigned state = 0;
    bool on = false;
};

}  // namespace trez
