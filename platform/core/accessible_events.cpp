// Change reports: after a form changed, its tree is compared with the one
// last reported, and the backend hears of the difference.
#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "platform/core/accessible_internal.h"
#include "platform/core/internal.h"

namespace trez {

namespace {

// What the backend was last told, per window that was ever shown; a hidden
// window keeps its entry so that a label changed behind it is reported.
struct Told {
    AccessibleWindow tree;
    unsigned showing = 0;      // counts the showings
    std::uint64_t shown_at = 0;  // its place among the shown windows; 0: hidden
    std::map<int, int> carets;   // a reader's carets in labels, this showing
};
std::unordered_map<HWND, Told> g_told;
// Shown windows in order of showing (a box stacked on another comes after
// it), and those of them taking input: error boxes stack thousands deep, and
// finding the active one must not walk them all.
std::map<std::uint64_t, HWND> g_shown, g_taking_input;
std::uint64_t g_showings = 0;
HWND g_active = 0;

void Tell(AccessibleChange change, HWND h, int child = -1, unsigned state = 0, bool on = false) {
    if (HasBackend()) CurrentBackend().AccessibleChanged(AccessibleEvent{change, h, child, state, on});
}

// The child holding the focus, -1 for the window, -2 for none.
int FocusOf(const AccessibleWindow& w) {
    for (size_t i = 0; i < w.children.size(); ++i)
        if (w.children[i].states & kAccFocused) return static_cast<int>(i);
    return (w.window.states & kAccFocused) ? -1 : -2;
}

void TellDifferences(HWND h, int child, const AccessibleNode& was, const AccessibleNode& now) {
    if (was.name != now.name) Tell(AccessibleChange::Name, h, child);
    if (!(now.states & kAccVisible)) return;
    if (!(was.bounds == now.bounds)) Tell(AccessibleChange::Bounds, h, child);
    const unsigned changed = (was.states ^ now.states) & ~unsigned{kAccFocused};
    for (unsigned bit = 1; bit <= kAccActive; bit <<= 1)
        if (changed & bit) Tell(AccessibleChange::State, h, child, bit, (now.states & bit) != 0);
}

// Compares the form's tree with the one told and reports the difference.
void Report(TForm& form) {
    const HWND h = form.Handle();
    AccessibleWindow now = BuildAccessibleWindow(form, g_active == h);
    Told& told = g_told[h];
    const AccessibleWindow& was = told.tree;
    const bool was_visible = (was.window.states & kAccVisible) != 0;
    const bool visible = (now.window.states & kAccVisible) != 0;
    if (visible && !was_visible) {
        ++told.showing;
        told.carets.clear();
        Tell(AccessibleChange::WindowShown, h);
        if (now.window.states & kAccActive) Tell(AccessibleChange::State, h, -1, kAccActive, true);
    } else if (!visible && was_visible) {
        if (was.window.states & kAccActive) Tell(AccessibleChange::State, h, -1, kAccActive, false);
        Tell(AccessibleChange::WindowHidden, h);
    } else {
        TellDifferences(h, -1, was.window, now.window);
        // A window keeps its children; the count could differ only for a
        // form that builds controls after showing, which none does.
        const size_t n = std::min(was.children.size(), now.children.size());
        for (size_t i = 0; i < n; ++i) TellDifferences(h, static_cast<int>(i), was.children[i], now.children[i]);
    }
    const int focus = FocusOf(now);
    if (focus != -2 && (!was_visible || focus != FocusOf(was))) Tell(AccessibleChange::Focus, h, focus);
    told.tree = std::move(now);
}

// Keeps the window's place among the shown windows.
void List(Told& told, HWND h, bool visible, bool input) {
    if (visible && !told.shown_at) {
        told.shown_at = ++g_showings;
        g_shown[told.shown_at] = h;
    } else if (!visible && told.shown_at) {
        g_shown.erase(told.shown_at);
        g_taking_input.erase(told.shown_at);
        told.shown_at = 0;
    }
    if (told.shown_at && input) g_taking_input[told.shown_at] = h;
    else if (told.shown_at) g_taking_input.erase(told.shown_at);
}

// The last shown window that takes input: a modal box disables those below.
HWND FindActive() { return g_taking_input.empty() ? 0 : g_taking_input.rbegin()->second; }

void ReportHandle(HWND h) {
    if (TForm* f = FindForm(h)) Report(*f);
}

}  // namespace

std::vector<HWND> ShownAccessibleWindows() {
    std::vector<HWND> out;
    for (const auto& [at, h] : g_shown) out.push_back(h);
    return out;
}
HWND ActiveAccessibleWindow() { return g_active; }

unsigned AccessibleShowing(HWND hwnd) {
    auto it = g_told.find(hwnd);
    return it == g_told.end() ? 0 : it->second.showing;
}

int AccessibleCaret(HWND hwnd, int child) {
    auto it = g_told.find(hwnd);
    if (it == g_told.end()) return 0;
    auto caret = it->second.carets.find(child);
    return caret == it->second.carets.end() ? 0 : caret->second;
}

bool SetAccessibleCaret(HWND hwnd, int child, int offset) {
    auto n = AccessibleNodeAt(hwnd, child);
    auto told = g_told.find(hwnd);
    if (!n || n->role != AccessibleRole::Label || offset < 0 || offset > static_cast<int>(n->text.size()) ||
        told == g_told.end())
        return false;
    if (n->caret == offset) return true;
    told->second.carets[child] = offset;
    Tell(AccessibleChange::Caret, hwnd, child);
    return true;
}

void AccessibleFormChanged(TForm& form) {
    if (!form.HandleAllocated()) return;
    const HWND h = form.Handle();
    // Never shown: nothing was told, and nothing is to tell yet.
    if (!form.Visible() && !g_told.count(h)) return;
    List(g_told[h], h, form.Visible(), form.Visible() && form.Enabled());
    // The window that loses the input says so before the one that gains it.
    const HWND was_active = g_active;
    g_active = FindActive();
    if (was_active != g_active && was_active != 0 && was_active != h) ReportHandle(was_active);
    Report(form);
    if (was_active != g_active && g_active != 0 && g_active != h) ReportHandle(g_active);
}

void AccessibleFormDestroyed(HWND hwnd) {
    auto it = g_told.find(hwnd);
    if (it == g_told.end()) return;
    List(it->second, hwnd, false, false);
    g_told.erase(it);
    g_active = FindActive();
    Tell(AccessibleChange::Destroyed, hwnd);
}

}  // namespace trez
