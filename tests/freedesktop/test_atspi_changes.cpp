// Which AT-SPI signals each change of the core's tree means, read without a
// bus: a small tree of two windows and a table of changes in order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/freedesktop/atspi_changes.h"

namespace {

using trez::AccessibleChange;
using trez::AccessibleEvent;
using trez::AccessibleNode;
using trez::AccessibleWindow;
using trez::freedesktop::AtspiObject;
using trez::freedesktop::AtspiSignal;
using trez::freedesktop::AtspiSignalsFor;
using trez::freedesktop::AtspiSentTree;

// The core's tree as a test sets it: shown windows in order of showing.
class FakeTree final : public trez::AccessibleTree {
public:
    // Handles in order of showing; a window's place here is its index under the root. Each handle
    // here has an entry in `windows`, so Show and Hide change both together.
    std::vector<HWND> order;
    // Tests edit these entries directly to change a name or a caret. That alone produces no
    // signal: the matching event has to be passed to AtspiSignalsFor.
    std::map<HWND, AccessibleWindow> windows;

    // Changes the tree only. Showing a handle that is already shown would list it twice in
    // `order`, so hide it first.
    void Show(HWND h, const std::string& name, std::vector<std::string> children) {
        AccessibleWindow w;
        w.hwnd = h;
        w.window.name = name;
        w.window.bounds = {10, 20, 110, 70};
        for (const auto& c : children) {
            AccessibleNode n;
            n.name = c;
            // Left, top, right, bottom, the same for each child. The bounds step expects them as
            // x, y, width, height: 40 - 12 = 28 and 30 - 22 = 8, hence (12,22,28,8).
            n.bounds = {12, 22, 40, 30};
            w.children.push_back(n);
        }
        windows[h] = w;
        order.push_back(h);
    }
    void Hide(HWND h) {
        // Erases by value, so hiding a window that is already gone changes nothing.
        std::erase(order, h);
        windows.erase(h);
    }

    std::vector<HWND> AccessibleWindows() const override { return order; }
    // Hands out a copy, or nullopt once the window is hidden. What is signalled about a hidden
    // window therefore has to come from the AtspiSentTree.
    std::optional<AccessibleWindow> AccessibleSnapshot(HWND h) const override {
        auto it = windows.find(h);
        if (it == windows.end()) return std::nullopt;
        return it->second;
    }
    std::optional<AccessibleNode> AccessibleNodeAt(HWND h, int child) const override {
        auto w = AccessibleSnapshot(h);
        if (!w) return std::nullopt;
        // A negative child means the window itself. This test must come before the cast below,
        // where -1 would turn into a huge index and be refused as out of range.
        if (child < 0) return w->window;
        if (static_cast<size_t>(child) >= w->children.size()) return std::nullopt;
        return w->children[static_cast<size_t>(child)];
    }
    // The signals under test need no actions, focus requests or character boxes, so these
    // overrides just refuse or return nothing.
    std::string AccessibleActionName(HWND, int, int) const override { return {}; }
    std::string AccessibleApplicationName() const override { return "trezvanik"; }
    bool RequestAccessibleAction(HWND, int, int) override { return false; }
    bool RequestAccessibleFocus(HWND, int) override { return false; }
    std::vector<trez::Rect> AccessibleCharacterBoxes(HWND, int) const override { return {}; }
    bool SetAccessibleCaret(HWND, int, int) override { return false; }
};

std::string Name(const AtspiObject& o) {
    switch (o.kind) {
        case AtspiObject::kRoot: return "root";
        case AtspiObject::kWindow: return std::to_string(o.hwnd);
        case AtspiObject::kChild: return std::to_string(o.hwnd) + "_" + std::to_string(o.child);
    }
    // Reached only by a kind outside the three above; the text matches no expected line, so the
    // step fails visibly.
    return "?";
}

// One signal as a line: what a client would see of it.
std::string Line(const AtspiSignal& s) {
    switch (s.kind) {
        case AtspiSignal::Kind::CacheAdd: return "cache+ " + Name(s.object) + " " + std::to_string(s.children);
        case AtspiSignal::Kind::CacheRemove: return "cache- " + Name(s.object);
        // Only events go on to the longer form below; the child count is printed for CacheAdd
        // alone.
        case AtspiSignal::Kind::Event: break;
    }
    std::string line = std::string(s.interface) + "." + s.member + " " + Name(s.object) + " '" + s.detail + "' " +
                       std::to_string(s.d1) + " " + std::to_string(s.d2);
    switch (s.data) {
        // Adds nothing, so such a line ends after the second number, as in "Object.StateChanged
        // 7_0 'focused' 1 0".
        case AtspiSignal::Data::Zero: break;
        case AtspiSignal::Data::Text: line += " \"" + s.text + "\""; break;
        case AtspiSignal::Data::Ref: line += " ->" + Name(s.ref); break;
        case AtspiSignal::Data::Bounds:
            line += " (" + std::to_string(s.bounds.left) + "," + std::to_string(s.bounds.top) + "," +
                    std::to_string(s.bounds.Width()) + "," + std::to_string(s.bounds.Height()) + ")";
            break;
    }
    return line;
}

// Keeps the order, so a comparison checks the sequence of signals as well as their content. An
// empty list means that the change said nothing.
std::vector<std::string> Lines(const std::vector<AtspiSignal>& signals) {
    std::vector<std::string> out;
    for (const auto& s : signals) out.push_back(Line(s));
    return out;
}

// The default child, -1, addresses the window itself.
AccessibleEvent Ev(AccessibleChange change, HWND h, int child = -1, unsigned state = 0, bool on = false) {
    return {change, h, child, state, on};
}

TEST(AtspiChanges, ATableOfChangesInOrder) {
    FakeTree tree;
    tree.Show(5, "Box", {"Label", "OK"});  // shown before the connection
    AtspiSentTree sent;
    // Must run before 7 is shown: window 5 then counts as already sent and is not announced, while
    // 7 is still new and gets index 1 under the root.
    sent.Reset(tree);
    struct Step {
        const char* what;
        AccessibleEvent ev;
        std::vector<std::string> signals;
    };
    // A box (7) stacked over the window already shown (5), then taken away.
    tree.Show(7, "Error", {"Text"});
    // Set after the Reset and carried by no event: the caret step passes only window and child,
    // and expects the offset 3 to be read from the tree.
    tree.windows[5].children[0].caret = 3;
    // The steps share `sent`, so each depends on those before it. Focus goes to 7_0, then to 5_1,
    // which makes 7_0 lose it first; hiding 5 then forgets that focus, so the later focus on 7
    // gives one line, not two. Moving or removing a step changes what later ones expect.
    const Step steps[] = {
        {"a window shown: its objects, then its place under the root, then Create",
         Ev(AccessibleChange::WindowShown, 7),
         {"cache+ 7 1", "cache+ 7_0 0", "Object.ChildrenChanged root 'add' 1 0 ->7", "Window.Create 7 '' 0 0 \"Error\""}},
        {"sent once", Ev(AccessibleChange::WindowShown, 7), {}},
        {"a window the tree does not have", Ev(AccessibleChange::WindowShown, 9), {}},
        {"focus to a child", Ev(AccessibleChange::Focus, 7, 0), {"Object.StateChanged 7_0 'focused' 1 0"}},
        {"the same focus again", Ev(AccessibleChange::Focus, 7, 0), {}},
        {"focus moves: the old holder first",
         Ev(AccessibleChange::Focus, 5, 1),
         {"Object.StateChanged 7_0 'focused' 0 0", "Object.StateChanged 5_1 'focused' 1 0"}},
        {"enabled is sensitive too",
         Ev(AccessibleChange::State, 5, 1, trez::kAccEnabled, false),
         {"Object.StateChanged 5_1 'enabled' 0 0", "Object.StateChanged 5_1 'sensitive' 0 0"}},
        {"a window taking input is activated, by the name sent",
         Ev(AccessibleChange::State, 7, -1, trez::kAccActive, true),
         {"Object.StateChanged 7 'active' 1 0", "Window.Activate 7 '' 0 0 \"Error\""}},
        {"a child is never activated", Ev(AccessibleChange::State, 7, 0, trez::kAccActive, true),
         {"Object.StateChanged 7_0 'active' 1 0"}},
        {"the focus is no state of its own", Ev(AccessibleChange::State, 7, 0, trez::kAccFocused, true), {}},
        {"bounds as x, y, width, height", Ev(AccessibleChange::Bounds, 5, 0),
         {"Object.BoundsChanged 5_0 '' 0 0 (12,22,28,8)"}},
        {"a name", Ev(AccessibleChange::Name, 5, -1), {"Object.PropertyChange 5 'accessible-name' 0 0 \"Box\""}},
        {"a child out of range says nothing", Ev(AccessibleChange::Name, 5, 4), {}},
        {"a reader's caret, at its offset", Ev(AccessibleChange::Caret, 5, 0),
         {"Object.TextCaretMoved 5_0 '' 3 0"}},
        {"no caret for a child out of range", Ev(AccessibleChange::Caret, 5, 4), {}},
        {"the lower window hidden: its index among those sent",
         Ev(AccessibleChange::WindowHidden, 5),
         {"Window.Destroy 5 '' 0 0 \"Box\"", "Object.ChildrenChanged root 'remove' 0 0 ->5"}},
        {"hidden once", Ev(AccessibleChange::WindowHidden, 5), {}},
        {"the focus went with it: no focus taken from it",
         Ev(AccessibleChange::Focus, 7, -1),
         {"Object.StateChanged 7 'focused' 1 0"}},
        {"destroyed: children first, then the window",
         Ev(AccessibleChange::Destroyed, 5),
         {"cache- 5_0", "cache- 5_1", "cache- 5"}},
        {"destroyed once", Ev(AccessibleChange::Destroyed, 5), {}},
    };
    for (const Step& s : steps) {
        // The window leaves the tree before its signals are asked for. Its name, its index 0 and
        // later its two children must then come from what was sent.
        if (s.ev.change == AccessibleChange::WindowHidden) tree.Hide(s.ev.hwnd);
        // Called once per step, since the call also updates `sent`. A mismatch does not stop the
        // loop, so one wrong step can make later ones fail too.
        EXPECT_EQ(Lines(AtspiSignalsFor(s.ev, tree, sent)), s.signals) << s.what;
    }
}

// The name is changed after the Reset, so the name remembered from there, "Before", would be wrong
// in the Destroy signal. The Name event has to update what `sent` holds.
TEST(AtspiChanges, AHiddenWindowKeepsTheNameItWasLastToldBy) {
    FakeTree tree;
    tree.Show(5, "Before", {});
    AtspiSentTree sent;
    sent.Reset(tree);
    // A single byte E9, which is not valid UTF-8 by itself. The signals are expected to carry the
    // character as UTF-8: 0xC0 | (0xE9 >> 6) = C3, then 0x80 | (0xE9 & 0x3F) = A9.
    tree.windows[5].window.name = "After \xE9";
    EXPECT_EQ(Lines(AtspiSignalsFor(Ev(AccessibleChange::Name, 5), tree, sent)),
              std::vector<std::string>{"Object.PropertyChange 5 'accessible-name' 0 0 \"After \xC3\xA9\""});
    // With the window gone from the tree, the converted name can only come from `sent`.
    tree.Hide(5);
    EXPECT_EQ(Lines(AtspiSignalsFor(Ev(AccessibleChange::WindowHidden, 5), tree, sent)),
              (std::vector<std::string>{"Window.Destroy 5 '' 0 0 \"After \xC3\xA9\"",
                                        "Object.ChildrenChanged root 'remove' 0 0 ->5"}));
}

}  // namespace
