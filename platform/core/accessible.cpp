// The accessible tree, built afresh from the forms at every question: the
// forms are the truth, and a tree kept beside them could only fall behind.
#include "platform/core/accessible.h"

#include "platform/core/accessible_internal.h"
#include "platform/core/codepage.h"
#include "platform/core/internal.h"
#include "platform/core/widgets.h"

namespace trez {

namespace {

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

Rect Offset(const Rect& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

AccessibleNode ControlNode(const TForm& form, const TControl& c, bool window_showing, bool active) {
    AccessibleNode n;
    const Rect client = form.ClientRectOnScreen();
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

AccessibleWindow BuildAccessibleWindow(TForm& form, bool active) {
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
    n.bounds = form.ClientRectOnScreen();
    const bool showing = form.Visible() && !n.bounds.Empty();
    if (form.Enabled()) n.states |= kAccEnabled;
    if (form.Visible()) n.states |= kAccVisible;
    if (showing) n.states |= kAccShowing;
    if (form.IsModal()) n.states |= kAccModal;
    if (active) {
        n.states |= kAccActive;
        if (!form.FocusedButton()) n.states |= kAccFocused;
    }
    for (TControl* c : AccessibleControls(form)) w.children.push_back(ControlNode(form, *c, showing, active));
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
