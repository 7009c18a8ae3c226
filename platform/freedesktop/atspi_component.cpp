// The Component interface: where a window or control is on the screen.
#include <errno.h>

#include <algorithm>
#include <climits>

#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// AT-SPI's coordinate types and layers.
constexpr unsigned kCoordScreen = 0, kCoordWindow = 1, kCoordParent = 2;
constexpr unsigned kLayerWidget = 3, kLayerWindow = 7;

// Gives the handlers the shared AtspiLocate with their untyped userdata turned back into the
// server.
bool Locate(sd_bus_message* m, void* userdata, unsigned coords, Located& out, sd_bus_error* error) {
    return AtspiLocate(m, *static_cast<const AtspiServer*>(userdata), coords, out, error);
}

// Locate for a call whose arguments are a point (when `x` and `y` are given)
// and the coordinate type; the point comes back in screen coordinates.
// Negative with the reply's error set when it fails.
int LocateByArguments(sd_bus_message* m, void* userdata, Located& out, sd_bus_error* error, int* x = nullptr,
                      int* y = nullptr) {
    unsigned coords = 0;
    int px = 0, py = 0;
    // `x` decides what is read: a point and a type, or the type alone. It must match the method's
    // signature in the table, so pass both pointers or neither.
    int r = x ? Sd().message_read(m, "iiu", &px, &py, &coords) : Sd().message_read(m, "u", &coords);
    if (r < 0) return r;
    if (!Locate(m, userdata, coords, out, error)) return -EINVAL;
    // The client's point is relative to the origin: x 10 in a window whose left edge is at 200
    // becomes 210. For screen coordinates the origin is zero and the point stays as it is.
    if (x) *x = AtspiOnScreen(px, out.origin.left);
    if (y) *y = AtspiOnScreen(py, out.origin.top);
    return 0;
}

int OnGetExtents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    int r = LocateByArguments(m, userdata, l, error);
    if (r < 0) return r;
    const Rect& b = l.node.bounds;
    return SendReply(m, [&](sd_bus_message* reply) {
        // The way back from screen coordinates: a control at 250 in a window at 200 is answered as
        // 50. The size does not depend on the origin.
        return Sd().message_append(reply, "(iiii)", b.left - l.origin.left, b.top - l.origin.top, b.Width(), b.Height());
    });
}

int OnGetPosition(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    if (int r = LocateByArguments(m, userdata, l, error); r < 0) return r;
    return Sd().reply_method_return(m, "ii", l.node.bounds.left - l.origin.left, l.node.bounds.top - l.origin.top);
}

int OnGetSize(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    // A size is the same in all coordinate types; screen is the one that needs no second lookup
    // for an origin.
    if (!Locate(m, userdata, kCoordScreen, l, error)) return -EINVAL;
    return Sd().reply_method_return(m, "ii", l.node.bounds.Width(), l.node.bounds.Height());
}

// Right and bottom edges are outside: a box from 10 to 20 holds 10 and 19 but not 20, so two boxes
// that touch never both claim a point.
bool Inside(const Rect& b, int x, int y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }

int OnContains(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int x = 0, y = 0;
    Located l;
    if (int r = LocateByArguments(m, userdata, l, error, &x, &y); r < 0) return r;
    return Sd().reply_method_return(m, "b", Inside(l.node.bounds, x, y));
}

int OnGetAccessibleAtPoint(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int x = 0, y = 0;
    Located l;
    int r = LocateByArguments(m, userdata, l, error, &x, &y);
    if (r < 0) return r;
    // A window's topmost child under the point; the last made is drawn last.
    AtspiObject hit{AtspiObject::kRoot, 0, -2};  // none
    // Only windows have children to search, so a control answers with none. The index counts down,
    // with three children 2, 1, 0, and the first showing child that holds the point wins.
    if (l.object.kind == AtspiObject::kWindow)
        if (auto w = static_cast<AtspiServer*>(userdata)->Tree().AccessibleSnapshot(l.object.hwnd))
            for (size_t i = w->children.size(); i-- > 0;)
                if ((w->children[i].states & kAccShowing) && Inside(w->children[i].bounds, x, y)) {
                    hit = {AtspiObject::kChild, l.object.hwnd, static_cast<int>(i)};
                    break;
                }
    return SendReply(m, [&](sd_bus_message* reply) {
        // Here -2 means no hit, as -1 already stands for a window itself and children start at 0.
        // The empty name with the null path is AT-SPI's reference to nothing, so a miss is an
        // answer and not an error.
        if (hit.child == -2) return Sd().message_append(reply, "(so)", "", "/org/a11y/atspi/null");
        return static_cast<AtspiServer*>(userdata)->AppendRef(reply, hit);
    });
}

int OnGetLayer(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    if (!Locate(m, userdata, kCoordScreen, l, error)) return -EINVAL;
    return Sd().reply_method_return(m, "u", l.object.kind == AtspiObject::kWindow ? kLayerWindow : kLayerWidget);
}

int OnGetMDIZOrder(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    if (!Locate(m, userdata, kCoordScreen, l, error)) return -EINVAL;
    // The same for each object, but Locate comes first, so an object that is gone gives an error
    // and not a number. The type "n" is a signed 16-bit integer.
    return Sd().reply_method_return(m, "n", static_cast<std::int16_t>(-1));
}

int OnGetAlpha(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    if (!Locate(m, userdata, kCoordScreen, l, error)) return -EINVAL;
    return Sd().reply_method_return(m, "d", 1.0);
}

// The core says which node may take the keyboard. Nothing of the program
// runs for it (no click, no loop), so it is done within the call.
int OnGrabFocus(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Located l;
    if (!Locate(m, userdata, kCoordScreen, l, error)) return -EINVAL;
    auto& server = *static_cast<AtspiServer*>(userdata);
    // A refusal by the core reaches the client as false, not as an error.
    return Sd().reply_method_return(m, "b", server.Tree().RequestAccessibleFocus(l.object.hwnd, l.object.TreeChild()));
}

}  // namespace

// Finds the object and its node, then picks the origin that the client's coordinates count from.
// The node's bounds stay in screen coordinates whatever the type; callers add or subtract the
// origin themselves. On false `out` may be partly filled and must not be used.
bool AtspiLocate(sd_bus_message* m, const AtspiServer& server, unsigned coords, Located& out, sd_bus_error* error) {
    if (!AtspiTarget(m, out.object, error)) return false;
    auto node = AtspiNode(server, out.object, error);
    if (!node) return false;
    out.node = *node;
    // A window's parent is the application, which has no place of its own, so parent coordinates
    // are screen coordinates there. A control's parent is its window, so for it the parent type
    // goes on below and gives the same origin as the window type.
    if (coords == kCoordScreen || (coords == kCoordParent && out.object.kind == AtspiObject::kWindow)) {
        out.origin = {};
        return true;
    }
    // Only the window and parent types may go on from here; a value such as 3 is refused. This
    // comes after the lookup, so a missing object is reported before a bad type.
    if (coords != kCoordWindow && coords != kCoordParent) {
        Sd().error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unknown coordinate type");
        return false;
    }
    // Child -1 asks for the window itself. It is a lookup of its own and can fail, so its result
    // is checked before the bounds are used.
    auto window = server.Tree().AccessibleNodeAt(out.object.hwnd, -1);
    if (!window) {
        Sd().error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "the window is no longer shown");
        return false;
    }
    out.origin = window->bounds;
    return true;
}

// The application has no bounds, so it does not get this interface, and neither does an object the
// tree no longer has. Returning 0 says so without an error.
int FindComponent(sd_bus*, const char* path, const char*, void* server, void** found, sd_bus_error*) {
    AtspiObject o;
    if (!AtspiObject::Parse(path, o) || o.kind == AtspiObject::kRoot || !static_cast<AtspiServer*>(server)->Tree().AccessibleNodeAt(o.hwnd, o.TreeChild()))
        return 0;
    *found = server;
    return 1;
}

// The signatures are a contract with the handlers: what they read and append must match, for
// example one struct "(iiii)" for GetExtents but two separate integers for GetPosition.
const sd_bus_vtable kAtspiComponent[] = {
    TREZ_BUS_VTABLE_START,
    SD_BUS_METHOD("Contains", "iiu", "b", OnContains, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", OnGetAccessibleAtPoint, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", OnGetExtents, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetPosition", "u", "ii", OnGetPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSize", "", "ii", OnGetSize, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLayer", "", "u", OnGetLayer, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", OnGetMDIZOrder, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GrabFocus", "", "b", OnGrabFocus, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAlpha", "", "d", OnGetAlpha, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Clients may send any 32-bit number, so the sum is made in a wider type and then limited, as
// overflow of an int is undefined. INT_MAX with an origin of 200 stays INT_MAX, while -5 with 200
// gives 195.
int AtspiOnScreen(int value, int origin) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(value) + origin, INT_MIN, INT_MAX));
}

}  // namespace trez::freedesktop
