// The core's changes as the events readers follow: a window created,
// activated, deactivated and destroyed (shown, taking input, hidden), the
// focus moving, a name changing, bounds moving, children coming and going.
#include <algorithm>

#include "platform/x11/atspi_server.h"

namespace trez::x11 {

namespace {

constexpr const char* kObject = "org.a11y.atspi.Event.Object";
constexpr const char* kWindow = "org.a11y.atspi.Event.Window";

// A negative child number means the window itself: child -1 gives the window's object, child 2 the
// object of its third part if they count from 0.
AtspiObject ObjectOf(const AccessibleEvent& ev) {
    if (ev.child < 0) return {AtspiObject::kWindow, ev.hwnd, -1};
    return {AtspiObject::kChild, ev.hwnd, ev.child};
}

}  // namespace

// Builds and sends one signal with the body all these events share: a detail string, two integers,
// a variant and a dictionary. `data` writes the variant's content and must append exactly what
// `data_type` names, or closing the container fails. Each step runs only if the one before it gave
// no negative result, so a half-built message is never sent.
template <typename Data>
void AtspiServer::Emit(const AtspiObject& o, const char* interface, const char* member, const char* detail, int d1,
                       int d2, const char* data_type, Data data) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_signal(bus_, &m, o.Path().c_str(), interface, member);
    if (r >= 0) r = sd_bus_message_append(m, "sii", detail, d1, d2);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', data_type);
    if (r >= 0) r = data(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    // The 0 is the number of entries: the dictionary is sent empty.
    if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 0);
    // A bus that cannot take the event loses it; the program goes on.
    if (r >= 0) sd_bus_send(bus_, m, nullptr);
    // Reached on failure too; if the signal could not be created, `m` is still null, which the
    // unref accepts.
    sd_bus_message_unref(m);
}

void AtspiServer::EmitString(const AtspiObject& o, const char* interface, const char* member, const char* detail,
                             const std::string& s) {
    Emit(o, interface, member, detail, 0, 0, "s",
         [&s](sd_bus_message* m) { return sd_bus_message_append(m, "s", s.c_str()); });
}

// The first integer carries the new value, 1 or 0; the variant holds a plain 0 because the
// signal's form demands one.
void AtspiServer::EmitState(const AtspiObject& o, const char* state, bool on) {
    Emit(o, kObject, "StateChanged", state, on ? 1 : 0, 0, "i",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
}

// Sent from the default object, not from the window: the window is the child that came or went,
// and the variant carries the reference to it. `index` is its place in shown_.
void AtspiServer::EmitChildren(const char* what, int index, HWND hwnd) {
    Emit(AtspiObject{}, kObject, "ChildrenChanged", what, index, 0, "(so)", [this, hwnd](sd_bus_message* m) {
        return AppendRef(m, {AtspiObject::kWindow, hwnd, -1});
    });
}

// `state` is compared whole, so it must hold a single flag; a value that matches no case sends
// nothing. One flag can make several events: enabled also sends sensitive, and active on a window
// adds Activate or Deactivate with the window's name.
void AtspiServer::StateChanged(const AtspiObject& o, unsigned state, bool on) {
    switch (state) {
        case kAccFocusable: EmitState(o, "focusable", on); break;
        case kAccEnabled:
            EmitState(o, "enabled", on);
            EmitState(o, "sensitive", on);
            break;
        case kAccVisible: EmitState(o, "visible", on); break;
        case kAccShowing: EmitState(o, "showing", on); break;
        case kAccModal: EmitState(o, "modal", on); break;
        case kAccActive:
            EmitState(o, "active", on);
            if (o.kind == AtspiObject::kWindow) {
                auto node = AccessibleNodeAt(o.hwnd, -1);
                EmitString(o, kWindow, on ? "Activate" : "Deactivate", "", node ? AccessibleUtf8(node->name) : "");
            }
            break;
        default: break;
    }
}

void AtspiServer::Changed(const AccessibleEvent& ev) {
    // Until the registry knows us no client can be listening.
    if (!bus_ || !embedded_) return;
    const AtspiObject o = ObjectOf(ev);
    switch (ev.change) {
        case AccessibleChange::WindowShown: {
            // The list is taken afresh, so the index sent is the window's place among all the
            // windows now served. A window not in it is not announced.
            shown_ = AccessibleWindows();
            auto at = std::find(shown_.begin(), shown_.end(), ev.hwnd);
            if (at == shown_.end()) return;
            EmitChildren("add", static_cast<int>(at - shown_.begin()), ev.hwnd);
            auto node = AccessibleNodeAt(ev.hwnd, -1);
            EmitString(o, kWindow, "Create", "", node ? AccessibleUtf8(node->name) : "");
            break;
        }
        case AccessibleChange::WindowHidden:
        case AccessibleChange::Destroyed: {
            // shown_ tells whether the window was announced: one that is hidden and then destroyed
            // is found the first time only, so readers get a single Destroy.
            auto at = std::find(shown_.begin(), shown_.end(), ev.hwnd);
            if (at == shown_.end()) return;
            // Taken before the erase, as the place the window had: with three windows shown,
            // hiding the second sends index 1, and the third then moves to 1.
            const int index = static_cast<int>(at - shown_.begin());
            shown_.erase(at);
            // Forgotten without a "focused" event, so that the next Focus does not send a loss of
            // focus for a window that is gone.
            if (focus_.kind != AtspiObject::kRoot && focus_.hwnd == ev.hwnd) focus_ = {};
            EmitString(o, kWindow, "Destroy", "", "");
            EmitChildren("remove", index, ev.hwnd);
            break;
        }
        case AccessibleChange::Focus:
            // A repeated report of the same focus is dropped; otherwise the old object loses the
            // state before the new one gains it. The root kind stands for no focus and gets no
            // event.
            if (focus_ == o) return;
            if (focus_.kind != AtspiObject::kRoot) EmitState(focus_, "focused", false);
            focus_ = o;
            EmitState(o, "focused", true);
            break;
        case AccessibleChange::Name: {
            auto node = AccessibleNodeAt(ev.hwnd, ev.child);
            if (node) EmitString(o, kObject, "PropertyChange", "accessible-name", AccessibleUtf8(node->name));
            break;
        }
        case AccessibleChange::Bounds: {
            auto node = AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) return;
            // Sent as corner and size, not as two corners: edges at 10 and 110 go out as 10 and
            // 100.
            const Rect b = node->bounds;
            Emit(o, kObject, "BoundsChanged", "", 0, 0, "(iiii)", [&b](sd_bus_message* m) {
                return sd_bus_message_append(m, "(iiii)", b.left, b.top, b.Width(), b.Height());
            });
            break;
        }
        case AccessibleChange::State: StateChanged(o, ev.state, ev.on); break;
    }
}

}  // namespace trez::x11
