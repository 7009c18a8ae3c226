// The core's changes as the events readers follow: a window created,
// activated, deactivated and destroyed (shown, taking input, hidden), the
// focus moving, a name changing, bounds moving, children coming and going.
#include <algorithm>

#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// Turns one change in the core's tree into signals on the accessibility bus. Changed picks the
// object and the case, and the Emit helpers build and send the message, while CacheAdd and
// CacheRemove speak to clients that hold a copy of the tree. Three records shared with Attach
// decide what is sent: shown_ lists the visible windows in order, known_ holds the child count of
// windows put in the cache until they are destroyed, and focus_ is the object last reported as
// focused. Attach fills them before events can go out.
constexpr const char* kObject = "org.a11y.atspi.Event.Object";
constexpr const char* kWindow = "org.a11y.atspi.Event.Window";

// The test is below zero because child 0 is a real child, the first one; a negative child means
// the window itself.
AtspiObject ObjectOf(const AccessibleEvent& ev) {
    if (ev.child < 0) return {AtspiObject::kWindow, ev.hwnd, -1};
    return {AtspiObject::kChild, ev.hwnd, ev.child};
}

}  // namespace

// Builds the body in the fixed order of AT-SPI events: detail string, two integers, one variant, a
// property map. The data callback must append exactly what data_type names, or the variant cannot
// be closed. The first negative result skips the remaining steps and the send, so a half-built
// message never goes out.
template <typename Data>
void AtspiServer::Emit(const AtspiObject& o, const char* interface, const char* member, const char* detail, int d1,
                       int d2, const char* data_type, Data data) {
    sd_bus_message* m = nullptr;
    int r = Sd().message_new_signal(bus_, &m, o.Path().c_str(), interface, member);
    if (r >= 0) r = Sd().message_append(m, "sii", detail, d1, d2);
    if (r >= 0) r = Sd().message_open_container(m, 'v', data_type);
    if (r >= 0) r = data(m);
    if (r >= 0) r = Sd().message_close_container(m);
    // The count 0 writes an empty map; the field still has to be there for the signature to be
    // complete.
    if (r >= 0) r = Sd().message_append(m, "a{sv}", 0);
    // A bus that cannot take the event loses it; the program goes on.
    if (r >= 0) Sd().send(bus_, m, nullptr);
    // Reached on success and failure alike: sending takes its own reference, and unref accepts the
    // null left by a failed creation.
    Sd().message_unref(m);
}

void AtspiServer::EmitString(const AtspiObject& o, const char* interface, const char* member, const char* detail,
                             const std::string& s) {
    // Capturing s by reference is enough, since Emit runs the callback before it returns.
    Emit(o, interface, member, detail, 0, 0, "s",
         [&s](sd_bus_message* m) { return Sd().message_append(m, "s", s.c_str()); });
}

// The state's name travels as the detail and its new value as the first integer, so focus gained
// is "focused", 1, 0. The variant carries only a placeholder 0.
void AtspiServer::EmitState(const AtspiObject& o, const char* state, bool on) {
    Emit(o, kObject, "StateChanged", state, on ? 1 : 0, 0, "i",
         [](sd_bus_message* m) { return Sd().message_append(m, "i", 0); });
}

// The event comes from the application root, with the window's position as the first integer and a
// reference to the window as the value.
void AtspiServer::EmitChildren(const char* what, int index, HWND hwnd) {
    Emit(AtspiObject{}, kObject, "ChildrenChanged", what, index, 0, "(so)", [this, hwnd](sd_bus_message* m) {
        return AppendRef(m, {AtspiObject::kWindow, hwnd, -1});
    });
}

void AtspiServer::CacheAdd(const AccessibleWindow& w) {
    // Clients that keep a copy of the tree take the objects from here, so a
    // window shown again is never read from what it said last time.
    const int n = static_cast<int>(w.children.size());
    // Each object gets its own signal, so one that fails to build does not hold back the others.
    auto add = [this](const AtspiObject& o, const AccessibleNode& node, int children) {
        sd_bus_message* m = nullptr;
        int r = Sd().message_new_signal(bus_, &m, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "AddAccessible");
        if (r >= 0) r = AppendCacheItem(m, *this, o, &node, children);
        if (r >= 0) Sd().send(bus_, m, nullptr);
        Sd().message_unref(m);
    };
    // The window goes first with its child count, then the children as leaves with a count of 0.
    // With two children that makes three signals.
    add({AtspiObject::kWindow, w.hwnd, -1}, w.window, n);
    for (int i = 0; i < n; ++i) add({AtspiObject::kChild, w.hwnd, i}, w.children[static_cast<size_t>(i)], 0);
}

// The caller passes the count from known_, because a destroyed window can no longer be asked for
// its children. Children are removed before their window, the reverse of CacheAdd.
void AtspiServer::CacheRemove(HWND hwnd, int children) {
    auto remove = [this](const AtspiObject& o) {
        sd_bus_message* m = nullptr;
        int r = Sd().message_new_signal(bus_, &m, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "RemoveAccessible");
        if (r >= 0) r = AppendRef(m, o);
        if (r >= 0) Sd().send(bus_, m, nullptr);
        Sd().message_unref(m);
    };
    for (int i = 0; i < children; ++i) remove({AtspiObject::kChild, hwnd, i});
    remove({AtspiObject::kWindow, hwnd, -1});
}

// The state is compared whole, so each call handles a single flag; an unlisted value sends
// nothing.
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
                // Window events carry the title, taken from shown_; a window not listed there
                // sends an empty one.
                auto at = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.hwnd == o.hwnd; });
                EmitString(o, kWindow, on ? "Activate" : "Deactivate", "", at != shown_.end() ? at->name : "");
            }
            break;
        default: break;
    }
}

void AtspiServer::Changed(const AccessibleEvent& ev) {
    // Until the registry knows us no client can be listening.
    if (!bus_ || !embedded_) return;
    const AtspiObject o = ObjectOf(ev);
    auto shown = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.hwnd == ev.hwnd; });
    switch (ev.change) {
        case AccessibleChange::WindowShown: {
            auto w = core_.AccessibleSnapshot(ev.hwnd);
            // A window that is already listed or has no snapshot is ignored, so a repeated show
            // adds no second entry and sends no second event.
            if (!w || shown != shown_.end()) return;
            const auto order = core_.AccessibleWindows();
            const int index = static_cast<int>(std::find(order.begin(), order.end(), ev.hwnd) - order.begin());
            Shown entry{ev.hwnd, AccessibleUtf8(w->window.name), static_cast<int>(w->children.size())};
            // The position comes from the core's order, which may hold windows not yet in shown_.
            // The clamp keeps the insertion inside the list: position 3 with two entries inserts
            // at 2.
            shown_.insert(shown_.begin() + std::min<size_t>(static_cast<size_t>(index), shown_.size()), entry);
            known_[ev.hwnd] = entry.children;
            CacheAdd(*w);
            EmitChildren("add", index, ev.hwnd);
            EmitString(o, kWindow, "Create", "", entry.name);
            break;
        }
        case AccessibleChange::WindowHidden: {
            if (shown == shown_.end()) return;
            const int index = static_cast<int>(shown - shown_.begin());
            // The entry is copied because erasing it invalidates the iterator, and the name is
            // still needed for the event below.
            const Shown gone = *shown;
            shown_.erase(shown);
            // Forgetting the focus here lets the same object be reported again when the window
            // returns; otherwise the equality test in the Focus case would swallow it.
            if (focus_.kind != AtspiObject::kRoot && focus_.hwnd == ev.hwnd) focus_ = {};
            EmitString(o, kWindow, "Destroy", "", gone.name);
            EmitChildren("remove", index, ev.hwnd);
            break;
        }
        case AccessibleChange::Destroyed: {
            auto known = known_.find(ev.hwnd);
            // Hiding leaves the known_ entry in place, so the cache objects are withdrawn only
            // here, once, and a window never recorded is passed over.
            if (known == known_.end()) return;
            CacheRemove(ev.hwnd, known->second);
            known_.erase(known);
            break;
        }
        case AccessibleChange::Focus:
            if (focus_ == o) return;
            // The old object loses the state before the new one gains it. A root focus_ means
            // nothing was focused, so there is nothing to take back.
            if (focus_.kind != AtspiObject::kRoot) EmitState(focus_, "focused", false);
            focus_ = o;
            EmitState(o, "focused", true);
            break;
        case AccessibleChange::Name: {
            auto node = core_.AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) return;
            const std::string name = AccessibleUtf8(node->name);
            // Keeps the stored title current for later Activate, Deactivate and Destroy events. A
            // child's name is not stored.
            if (ev.child < 0 && shown != shown_.end()) shown->name = name;
            EmitString(o, kObject, "PropertyChange", "accessible-name", name);
            break;
        }
        case AccessibleChange::Bounds: {
            auto node = core_.AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) return;
            const Rect b = node->bounds;
            // The value is position and size, not two corners.
            Emit(o, kObject, "BoundsChanged", "", 0, 0, "(iiii)", [&b](sd_bus_message* m) {
                return Sd().message_append(m, "(iiii)", b.left, b.top, b.Width(), b.Height());
            });
            break;
        }
        case AccessibleChange::State: StateChanged(o, ev.state, ev.on); break;
        case AccessibleChange::Caret: {
            auto node = core_.AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) return;
            // The caret's offset is the first integer; the variant is only filler.
            Emit(o, kObject, "TextCaretMoved", "", node->caret, 0, "i",
                 [](sd_bus_message* m) { return Sd().message_append(m, "i", 0); });
            break;
        }
    }
}

}  // namespace trez::freedesktop
