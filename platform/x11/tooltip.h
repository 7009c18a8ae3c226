// The tooltip of a docked tray icon: a small popup shown after the pointer
// has rested on the icon for a moment.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/x11/x11_display.h"

namespace trez::x11 {

class Tooltip {
public:
    explicit Tooltip(const Connection& c) : c_(c) {}
    ~Tooltip() { Hide(); }
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // The pointer came to rest on `anchor`: the tip is due after the delay.
    void Schedule(Window anchor);
    // The window the pending or shown tip belongs to; 0 for none.
    Window Anchor() const { return anchor_; }
    // When the pending tip is due (monotonic ms); -1 when none is pending.
    std::int64_t Due() const { return due_; }
    // Shows `tip` next to `anchor`, a window `anchor_height` pixels high.
    void Show(Window anchor, int anchor_height, std::string_view tip);
    void Hide();
    // Handles the popup's own events; false for another window's.
    bool HandleEvent(const XEvent& ev);

private:
    const Connection& c_;
    Window window_ = 0;
    XImage* image_ = nullptr;
    Window anchor_ = 0;
    std::int64_t due_ = -1;
};

}  // namespace trez::x11
