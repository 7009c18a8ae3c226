// The accessible tree, built afresh from the forms at every question: the
// forms are the truth, and a tree kept beside them could only fall behind.
#include "platform/core/accessible.h"

#include <algorithm>

#include "platform/core/accessible_internal.h"
#include "platform/core/codepage.h"
#include "platform/core/font.h"
#include "platform/core/internal.h"
#include "platform/core/widgets.h"

namespace trez {

namespace {

long long g_built = 0;  // trees built, for tests

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

Rect Offset(const Rect& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

AccessibleNode ControlNode(TForm& form, const TControl& c, int index, bool window_showing, bool active) {
    AccessibleNode n;
    const Rect client = form.ShownClientRect();
    n.bounds = Offset(c.BoundsRect(), client.left, client.top);
    const bool visible = form.Visible() && c.Visible;
    if (form.Enabled()) n.states |= kAccEnabled;
    if (visible) n.states |= kAccVisible;
    const Rect area{0, 0, form.ClientWidth(), form.ClientHeight()};
    if (visible && window_showing && !c.BoundsRect().Intersect(area).Empty()) n.states |= kAccShowing;
    if (auto* b = dynamic_cast<const TButton*>(&c)) {
        n.role = AccessibleRole::PushButton;
        n.name = StripAccelerators(b->Caption);
        n.actions = 1;
        if (b->CanFocus()) n.states |= kAccFocusable;
        if (active && form.FocusedButton() == b) n.states |= kAccFocused;
    } else if (auto* l = dynamic_cast<const TLabel*>(&c)) {
        n.role = AccessibleRole::Label;
        n.name = n.text = StripAccelerators(l->Caption());
        n.caret = std::min<int>(AccessibleCaret(form.Handle(), index), static_cast<int>(n.text.size()));
    } else {
        n.role = AccessibleRole::Picture;
    }
    return n;
}

}  // namespace

std::vector<TControl*> AccessibleControls(const TForm& form) {
    std::vector<TControl*> out;
    for (TComponent* c : form.Components())
        if (auto* ctl = dynamic_cast<TControl*>(c)) out.push_back(ctl);
    return out;
}

long long AccessibleWindowsBuilt() { return g_built; }

AccessibleWindow BuildAccessibleWindow(TForm& form, bool active) {
    ++g_built;
    AccessibleWindow w;
    w.hwnd = form.Handle();
    // Sizes as the next paint would give them.
    if (form.Visible())
        for (TControl* c : AccessibleControls(form))
            if (auto* l = dynamic_cast<TLabel*>(c)) l->ResolvePendingSize();
    AccessibleNode& n = w.window;
    n.role = IsErrorBox(form) ? AccessibleRole::Alert : AccessibleRole::Dialog;
    // A blank caption names nothing; a reader would only say "blank".
    if (!Blank(form.Caption)) n.name = form.Caption;
    n.bounds = form.ShownClientRect();
    const bool showing = form.Visible() && !n.bounds.Empty();
    if (form.Enabled()) n.states |= kAccEnabled;
    if (form.Visible()) n.states |= kAccVisible;
    if (showing) n.states |= kAccShowing;
    if (form.IsModal()) n.states |= kAccModal;
    if (active) {
        n.states |= kAccActive;
        if (!form.FocusedButton()) n.states |= kAccFocused;
    }
    const auto controls = AccessibleControls(form);
    for (size_t i = 0; i < controls.size(); ++i)
        w.children.push_back(ControlNode(form, *controls[i], static_cast<int>(i), showing, active));
    return w;
}

std::optional<AccessibleWindow> AccessibleSnapshot(HWND hwnd) {
    TForm* form = FindForm(hwnd);
    if (!form || !form->Visible() || !form->HandleAllocated()) return std::nullopt;
    return BuildAccessibleWindow(*form, ActiveAccessibleWindow() == hwnd);
}

std::optional<AccessibleNode> AccessibleNodeAt(HWND hwnd, int child) {
    auto w = AccessibleSnapshot(hwnd);
    if (!w) return std::nullopt;
    if (child == -1) return w->window;
    if (child < 0 || static_cast<size_t>(child) >= w->children.size()) return std::nullopt;
    return w->children[static_cast<size_t>(child)];
}

bool RequestAccessibleAction(HWND hwnd, int child, int action) {
    auto n = AccessibleNodeAt(hwnd, child);
    if (!n || action < 0 || action >= n->actions || !(n->states & kAccEnabled)) return false;
    return PostMessage(hwnd, WM_ACCESSIBLE_ACTION, static_cast<WPARAM>(child),
                       AccessibleActionParam(action, AccessibleShowing(hwnd)));
}

bool RequestAccessibleFocus(HWND hwnd, int child) {
    auto n = AccessibleNodeAt(hwnd, child);
    // Only the window taking input can have the keys; under a modal box a
    // button would take them from the box. A button not yet uncovered (the
    // About box's roll) takes keys all the same.
    constexpr unsigned kNeeds = kAccFocusable | kAccEnabled;
    if (!n || n->role != AccessibleRole::PushButton || (n->states & kNeeds) != kNeeds ||
        ActiveAccessibleWindow() != hwnd)
        return false;
    // Each window has one button, which holds the focus whenever the window
    // does: the window is what must take the keys.
    if (!(n->states & kAccFocused)) return false;
    // A reader told yes expects the keys to follow: no when nobody could
    // be asked for them.
    return CurrentBackend().FocusWindow(hwnd);
}

std::vector<Rect> AccessibleCharacterBoxes(HWND hwnd, int child) {
    TForm* form = FindForm(hwnd);
    if (!form || !form->Visible() || child < 0) return {};
    const auto controls = AccessibleControls(*form);
    if (static_cast<size_t>(child) >= controls.size()) return {};
    auto* l = dynamic_cast<TLabel*>(controls[static_cast<size_t>(child)]);
    if (!l) return {};
    l->ResolvePendingSize();
    // As DrawAcceleratedText draws it: from the label's corner, one cell high.
    const std::string text = StripAccelerators(l->Caption());
    const auto font = l->FontObject();
    const Rect client = form->ShownClientRect();
    const int x = client.left + l->Left, y = client.top + l->Top;
    std::vector<Rect> boxes;
    boxes.reserve(text.size());
    int from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Widths of whole prefixes, so that kerning puts each edge where
        // the drawn text has it.
        const int to = font->TextWidth(std::string_view(text).substr(0, i + 1));
        boxes.push_back({x + from, y, x + std::max(from, to), y + font->CellHeight()});
        from = std::max(from, to);
    }
    return boxes;
}

std::string AccessibleActionName(HWND hwnd, int child, int action) {
    auto n = AccessibleNodeAt(hwnd, child);
    if (!n || action < 0 || action >= n->actions) return {};
    return "press";
}

std::string AccessibleApplicationName() { return Application ? Application->Title : std::string(); }

std::string AccessibleUtf8(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

namespace {

// What backends read the tree through: the functions above, which tests call
// directly.
class CoreTree final : public AccessibleTree {
public:
    std::vector<HWND> AccessibleWindows() const override { return trez::AccessibleWindows(); }
    std::optional<AccessibleWindow> AccessibleSnapshot(HWND h) const override { return trez::AccessibleSnapshot(h); }
    std::optional<AccessibleNode> AccessibleNodeAt(HWND h, int child) const override {
        return trez::AccessibleNodeAt(h, child);
    }
    std::string AccessibleActionName(HWND h, int child, int action) const override {
        return trez::AccessibleActionName(h, child, action);
    }
    std::string AccessibleApplicationName() const override { return trez::AccessibleApplicationName(); }
    bool RequestAccessibleAction(HWND h, int child, int action) override {
        return trez::RequestAccessibleAction(h, child, action);
    }
    bool RequestAccessibleFocus(HWND h, int child) override { return trez::RequestAccessibleFocus(h, child); }
    std::vector<Rect> AccessibleCharacterBoxes(HWND h, int child) const override {
        return trez::AccessibleCharacterBoxes(h, child);
    }
    bool SetAccessibleCaret(HWND h, int child, int offset) override { return trez::SetAccessibleCaret(h, child, offset); }
};

}  // namespace

AccessibleTree& CoreAccessibleTree() {
    static CoreTree tree;
    return tree;
}

void DoAccessibleAction(TForm& form, WPARAM child, LPARAM param) {
    // Checked again: the window may have hidden (and shown again), or its
    // button gone, since the client asked.
    if (!form.Visible() || param != AccessibleActionParam(0, AccessibleShowing(form.Handle()))) return;
    const auto controls = AccessibleControls(form);
    if (child >= controls.size()) return;
    auto* b = dynamic_cast<TButton*>(controls[child]);
    if (b && b->CanFocus()) b->Click();
}

}  // namespace trez
