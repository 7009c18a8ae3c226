// The core's changes as the events readers follow: a window created,
// activated, deactivated and destroyed (shown, taking input, hidden), the
// focus moving, a name changing, bounds moving, children coming and going.
#include "platform/freedesktop/atspi_changes.h"

#include <algorithm>

namespace trez::freedesktop {

namespace {

// Turns one reported change of the tree into the list of messages clients should get, without
// touching the bus. AtspiSignalsFor compares the change with AtspiSentTree, the record of what
// clients were told, builds the messages with the small helpers and updates the record in the same
// call. Changes must therefore come in the order they happened and with the same record. A repeat
// the record already covers, such as a window shown twice or focus on the same object, gives no
// messages. Reset fills the record from the tree without producing any.
constexpr const char* kObject = "Object";
constexpr const char* kWindow = "Window";

// A negative child means the window itself. It becomes exactly -1, as in the window objects built
// elsewhere here.
AtspiObject ObjectOf(const AccessibleEvent& ev) {
    if (ev.child < 0) return {AtspiObject::kWindow, ev.hwnd, -1};
    return {AtspiObject::kChild, ev.hwnd, ev.child};
}

// The three texts are kept as pointers and not copied, so they must outlive the signal; the
// callers here pass constants.
AtspiSignal Event(const AtspiObject& o, const char* interface, const char* member, const char* detail, int d1 = 0) {
    AtspiSignal s;
    s.object = o;
    s.interface = interface;
    s.member = member;
    s.detail = detail;
    s.d1 = d1;
    return s;
}

// Unlike the detail, this text is owned by the signal: a destroyed window's name has left the
// record by the time the signal is sent.
AtspiSignal Text(const AtspiObject& o, const char* interface, const char* member, const char* detail,
                 std::string text) {
    AtspiSignal s = Event(o, interface, member, detail);
    s.data = AtspiSignal::Data::Text;
    s.text = std::move(text);
    return s;
}

AtspiSignal State(const AtspiObject& o, const char* state, bool on) {
    return Event(o, kObject, "StateChanged", state, on ? 1 : 0);
}

// Comes from the application object, whose children the windows are: d1 is the window's place
// among them and the data refers to the window.
AtspiSignal Children(const char* what, int index, HWND hwnd) {
    AtspiSignal s = Event(AtspiObject{}, kObject, "ChildrenChanged", what, index);
    s.data = AtspiSignal::Data::Ref;
    s.ref = {AtspiObject::kWindow, hwnd, -1};
    return s;
}

// Clients that keep a copy of the tree take the objects from here, so a
// window shown again is never read from what it said last time.
void CacheAdd(const AccessibleWindow& w, std::vector<AtspiSignal>& out) {
    const int n = static_cast<int>(w.children.size());
    auto add = [&out](const AtspiObject& o, const AccessibleNode& node, int children) {
        AtspiSignal s;
        s.kind = AtspiSignal::Kind::CacheAdd;
        s.object = o;
        s.node = node;
        s.children = children;
        out.push_back(std::move(s));
    };
    add({AtspiObject::kWindow, w.hwnd, -1}, w.window, n);
    for (int i = 0; i < n; ++i) add({AtspiObject::kChild, w.hwnd, i}, w.children[static_cast<size_t>(i)], 0);
}

// Children go before their window, the reverse of CacheAdd, so no child is left in a client's copy
// without its parent.
void CacheRemove(HWND hwnd, int children, std::vector<AtspiSignal>& out) {
    auto remove = [&out](const AtspiObject& o) {
        AtspiSignal s;
        s.kind = AtspiSignal::Kind::CacheRemove;
        s.object = o;
        out.push_back(std::move(s));
    };
    for (int i = 0; i < children; ++i) remove({AtspiObject::kChild, hwnd, i});
    remove({AtspiObject::kWindow, hwnd, -1});
}

// Expects one state per call: the switch compares the whole value, so several bits together match
// no case and give nothing.
void StateChanged(const AtspiObject& o, unsigned state, bool on, const AtspiSentTree& sent, std::vector<AtspiSignal>& out) {
    switch (state) {
        case kAccFocusable: out.push_back(State(o, "focusable", on)); break;
        // The core has one state where AT-SPI has two, so both are sent and stay in step.
        case kAccEnabled:
            out.push_back(State(o, "enabled", on));
            out.push_back(State(o, "sensitive", on));
            break;
        case kAccVisible: out.push_back(State(o, "visible", on)); break;
        case kAccShowing: out.push_back(State(o, "showing", on)); break;
        case kAccModal: out.push_back(State(o, "modal", on)); break;
        case kAccActive:
            out.push_back(State(o, "active", on));
            if (o.kind == AtspiObject::kWindow) {
                auto at = std::find_if(sent.shown.begin(), sent.shown.end(),
                                       [&](const AtspiSentTree::Shown& s) { return s.hwnd == o.hwnd; });
                // The text is the name clients were last told; a window that is not in the record
                // is announced with an empty one.
                out.push_back(Text(o, kWindow, on ? "Activate" : "Deactivate", "", at != sent.shown.end() ? at->name : ""));
            }
            break;
        default: break;
    }
}

}  // namespace

void AtspiSentTree::Reset(const AccessibleTree& tree) {
    shown.clear();
    known.clear();
    for (HWND h : tree.AccessibleWindows())
        if (auto w = tree.AccessibleSnapshot(h)) {
            shown.push_back({h, AccessibleUtf8(w->window.name), static_cast<int>(w->children.size())});
            // Same count as in `shown`, but kept apart because this entry must outlast the
            // window's hiding.
            known[h] = shown.back().children;
        }
    // No object counts as focused now, so the next focus change is sent as a gain without a loss
    // before it.
    focus = {};
}

std::vector<AtspiSignal> AtspiSignalsFor(const AccessibleEvent& ev, const AccessibleTree& tree, AtspiSentTree& sent) {
    std::vector<AtspiSignal> out;
    const AtspiObject o = ObjectOf(ev);
    // Points into the record and is invalid once a case inserts or erases there; hiding a window
    // therefore copies the entry first.
    auto shown = std::find_if(sent.shown.begin(), sent.shown.end(),
                              [&](const AtspiSentTree::Shown& s) { return s.hwnd == ev.hwnd; });
    switch (ev.change) {
        case AccessibleChange::WindowShown: {
            auto w = tree.AccessibleSnapshot(ev.hwnd);
            if (!w || shown != sent.shown.end()) break;
            const auto order = tree.AccessibleWindows();
            const int index = static_cast<int>(std::find(order.begin(), order.end(), ev.hwnd) - order.begin());
            AtspiSentTree::Shown entry{ev.hwnd, AccessibleUtf8(w->window.name), static_cast<int>(w->children.size())};
            // The tree may already be ahead of the record, so the place is capped at the list's
            // end: index 3 with one entry recorded goes in at 1.
            sent.shown.insert(sent.shown.begin() + std::min<size_t>(static_cast<size_t>(index), sent.shown.size()),
                              entry);
            sent.known[ev.hwnd] = entry.children;
            // The objects go out first, so that clients know the window before the events that
            // refer to it.
            CacheAdd(*w, out);
            out.push_back(Children("add", index, ev.hwnd));
            out.push_back(Text(o, kWindow, "Create", "", entry.name));
            break;
        }
        case AccessibleChange::WindowHidden: {
            if (shown == sent.shown.end()) break;
            // Taken from the record, since the window may already be missing from the tree's own
            // list.
            const int index = static_cast<int>(shown - sent.shown.begin());
            const AtspiSentTree::Shown gone = *shown;
            sent.shown.erase(shown);
            // Forgotten without a "focused" off signal, so the next focus change does not report a
            // loss for a hidden window.
            if (sent.focus.kind != AtspiObject::kRoot && sent.focus.hwnd == ev.hwnd) sent.focus = {};
            out.push_back(Text(o, kWindow, "Destroy", "", gone.name));
            out.push_back(Children("remove", index, ev.hwnd));
            break;
        }
        case AccessibleChange::Destroyed: {
            // Looked up in `known` and not in `shown`, because hiding has usually taken the window
            // out of `shown` before. Erasing the entry makes a second report give nothing.
            auto known = sent.known.find(ev.hwnd);
            if (known == sent.known.end()) break;
            CacheRemove(ev.hwnd, known->second, out);
            sent.known.erase(known);
            break;
        }
        case AccessibleChange::Focus:
            if (sent.focus == o) break;
            // The old object loses the focus before the new one gains it. The root stands for no
            // focus, so the first gain has no loss before it.
            if (sent.focus.kind != AtspiObject::kRoot) out.push_back(State(sent.focus, "focused", false));
            sent.focus = o;
            out.push_back(State(o, "focused", true));
            break;
        case AccessibleChange::Name: {
            auto node = tree.AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) break;
            std::string name = AccessibleUtf8(node->name);
            // Only window names are recorded, for later events such as Destroy. This copy must
            // come before the name is moved into the signal.
            if (ev.child < 0 && shown != sent.shown.end()) shown->name = name;
            out.push_back(Text(o, kObject, "PropertyChange", "accessible-name", std::move(name)));
            break;
        }
        case AccessibleChange::Bounds: {
            auto node = tree.AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) break;
            AtspiSignal s = Event(o, kObject, "BoundsChanged", "");
            s.data = AtspiSignal::Data::Bounds;
            // Read from the tree and not from the event, so a change handled late reports where
            // the object is now.
            s.bounds = node->bounds;
            out.push_back(std::move(s));
            break;
        }
        case AccessibleChange::State: StateChanged(o, ev.state, ev.on, sent, out); break;
        case AccessibleChange::Caret: {
            auto node = tree.AccessibleNodeAt(ev.hwnd, ev.child);
            if (!node) break;
            // The caret's position travels as d1.
            out.push_back(Event(o, kObject, "TextCaretMoved", "", node->caret));
            break;
        }
    }
    return out;
}

}  // namespace trez::freedesktop
