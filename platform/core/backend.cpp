/*
 * Joins the core and the window system in both directions. Core code reaches the current backend
 * through one global pointer, and the backend reaches the core through a single static object that
 * holds no state and passes its calls on to free functions of the core. SetBackend has to come
 * first: until then CurrentBackend and Core throw std::logic_error. The fixed colours and frame
 * sizes serve where no backend supplies its own.
 */
#include "platform/core/accessible_internal.h"
#include "platform/core/internal.h"

#include <stdexcept>

#include "platform/core/system_colors.h"

namespace trez {
namespace {

Backend* g_backend = nullptr;

// The door's one implementation: the core's own queue, end of session and
// accessible tree.
class Door final : public CoreEvents {
public:
    void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override { ::PostMessage(hwnd, msg, wParam, lParam); }
    void RequestAppClose() override { PostAppCloseRequest(); }
    // The trez:: is needed: unqualified, the name would find this member first and the call would
    // recurse without end. The same holds for the other forwards that share a name with their
    // target.
    int EndSession() override { return trez::EndSession(); }
    bool QueueEmpty() const override { return trez::QueueEmpty(); }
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
    void SystemColorsChanged() override { trez::SystemColorsChanged(); }
};

Door g_door;

}  // namespace

CoreEvents& Backend::Core() const {
    if (!core_) throw std::logic_error("backend not attached to the core");
    return *core_;
}

Backend& CurrentBackend() {
    if (!g_backend) throw std::logic_error("no window system backend");
    return *g_backend;
}
// The pointer is borrowed, so the caller keeps the backend alive while it is set. Null leaves the
// core without one. Remembered colours are dropped because they came from the backend before.
void SetBackend(Backend* backend) {
    if (backend) backend->Attach(g_door);
    g_backend = backend;
    ForgetSystemColors();
}
bool HasBackend() { return g_backend != nullptr; }

Pixel ClassicSystemColor(TColor named) {
    switch (named) {
        case clBtnFace: return Rgb(212, 208, 200);
        case clBtnHighlight: return Rgb(255, 255, 255);
        case clBtnShadow: return Rgb(128, 128, 128);
        default: return Rgb(0, 0, 0);  // texts, the dark edge, the frame
    }
}

Pixel Backend::SystemColor(TColor named) { return ClassicSystemColor(named); }

// Example: a Dialog with a 200 by 100 client area measures 206 by 125 outside, 3 + 3 wider and 22
// + 3 higher.
FrameMetrics MetricsFor(FrameKind kind) {
    switch (kind) {
        case FrameKind::Borderless: return {0, 0, 0, 0};
        case FrameKind::Dialog: return {3, 22, 3, 3};
        case FrameKind::Sizeable: return {4, 23, 4, 4};
    }
    // Reached only by a value outside the enumerators; all four sizes are then 0.
    return {};
}

}  // namespace trez
