/*
 * Joins the core to the native Windows layer in both directions. Calls from the core name windows
 * by its own handles, which windows_ maps to native ones; a handle without a native window is
 * quietly ignored. Events from the native side are posted to the core's queue or passed to it
 * directly. The waits tie the two together by pumping system messages until the core has something
 * to do.
 */
#include "platform/win32/win32_backend.h"

#include <utility>

#include "platform/core/ticks.h"
#include "platform/win32/win32_colors.h"
#include "platform/win32/win32_screen.h"

namespace trez::win32 {

namespace {

// The result points into the image's own storage, so the image must outlive the use of it. A null
// or empty image becomes an empty value.
native::Pixels PixelsOf(const Image* image) {
    if (!image || image->Empty()) return {};
    return {image->pixels.data(), image->width, image->height};
}

}  // namespace

Win32Backend::Win32Backend() {
    native::Start(this);
    native::SetAccessibleSource(this);
}

Win32Backend::~Win32Backend() {
    // Cleared before the native side stops, so accessibility objects can no longer read the tree
    // through a backend being destroyed.
    native::SetAccessibleSource(nullptr);
    native::Stop();
}

void Win32Backend::Message(std::uint32_t window, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
    // Only queued here; a non-empty queue is also what ends Wait.
    Core().Post(window, msg, wParam, lParam);
}

void Win32Backend::AppCloseRequested() { Core().RequestAppClose(); }

int Win32Backend::SessionEnding() { return Core().EndSession(); }

void Win32Backend::ColorsChanged() {
    Core().SystemColorsChanged();
    repaint_ = true;
}

void Win32Backend::PollEvents() { native::Pump(); }

void Win32Backend::WaitForEvents() { Wait(nullptr); }

void Win32Backend::WaitForEventsOrTick(std::uint32_t tick) { Wait(&tick); }

// Pumps before each test, because pumping is what fills the queue. If the queue already ends the
// wait, repaint_ is not consumed and stays set for the next one.
void Win32Backend::Wait(const std::uint32_t* tick) {
    for (;;) {
        native::Pump();
        // The windows a change of colours left to repaint are painted once
        // the queue is empty: the wait ends for them too.
        if (!Core().QueueEmpty() || std::exchange(repaint_, false)) return;
        int limit_ms = -1;
        if (tick) {
            // One clock reading serves both the comparison and the limit, so the two cannot
            // straddle a tick.
            const std::uint64_t now = native::MonotonicMicroseconds();
            // Tests for a difference, not for a later value, so a counter that wraps round also
            // ends the wait. With tick 100 and the counter already at 101 it returns at once.
            if (TicksFromMicroseconds(now) != *tick) return;
            limit_ms = MillisecondsToNextTick(now);
        }
        // Waking up proves nothing by itself: the loop pumps and tests again, and sleeps once more
        // if nothing has changed.
        native::Wait(limit_ms);
    }
}

std::uint32_t Win32Backend::TickCount() { return TicksFromMicroseconds(native::MonotonicMicroseconds()); }

int Win32Backend::ScreenPixelsPerInch() { return native::ScreenPixelsPerInch(); }

Rect Win32Backend::PrimaryMonitor() {
    const native::MonitorRect m = native::PrimaryMonitor();
    return Rect{m.left, m.top, m.right, m.bottom};
}

// A named colour's low byte is the system's colour number.
Pixel Win32Backend::SystemColor(TColor named) {
    // For example, 0xFF00000F gives 15. The cast to unsigned comes first so the mask works on
    // plain bits.
    return native::SystemColor(static_cast<int>(static_cast<std::uint32_t>(named) & 0xFFu));
}

native::Handle Win32Backend::Find(HWND h) const {
    auto it = windows_.find(h);
    // Zero stands for no window, which callers test before any native call.
    return it == windows_.end() ? 0 : it->second;
}

void Win32Backend::CreateWindow(HWND h, const WindowParams& p, const Rect& client) {
    native::WindowSpec spec;
    spec.core = h;
    // Kinds other than Dialog and Sizeable become borderless.
    spec.frame = p.frame == FrameKind::Dialog   ? native::Frame::Dialog
                 : p.frame == FrameKind::Sizeable ? native::Frame::Sizeable
                                                  : native::Frame::Borderless;
    spec.topmost = p.stay_on_top;
    spec.close_box = p.close_box;
    spec.caption = p.caption;
    // Position and size describe the client area, as in SetBounds.
    spec.x = client.left;
    spec.y = client.top;
    spec.width = client.Width();
    spec.height = client.Height();
    // From here on Find resolves h.
    windows_[h] = native::CreateWin(spec);
}

void Win32Backend::DestroyWindow(HWND h) {
    if (native::Handle n = Find(h)) native::DestroyWin(n);
    windows_.erase(h);
}

void Win32Backend::SetVisible(HWND h, bool visible) {
    if (native::Handle n = Find(h)) native::ShowWin(n, visible);
}

void Win32Backend::SetBounds(HWND h, const Rect& client) {
    if (native::Handle n = Find(h)) native::PlaceWin(n, client.left, client.top, client.Width(), client.Height());
}

void Win32Backend::SetCaption(HWND h, std::string_view caption) {
    if (native::Handle n = Find(h)) native::SetCaption(n, caption);
}

void Win32Backend::SetEnabled(HWND h, bool enabled) {
    if (native::Handle n = Find(h)) native::EnableWin(n, enabled);
}

void Win32Backend::Present(HWND h, const Canvas& canvas) {
    if (native::Handle n = Find(h)) native::SetContents(n, {canvas.pixels().data(), canvas.width(), canvas.height()});
}

void Win32Backend::SetAppPresence(bool present, std::string_view title, const Image* icon) {
    native::SetAppEntry(present, title, PixelsOf(icon));
}

bool Win32Backend::TrayAdd(const TrayIconInfo& icon) {
    native::Handle n = Find(icon.hwnd);
    // Without a native window the answer is false and the native call is skipped.
    return n && native::TrayAdd(n, icon.id, icon.flags, icon.callback, icon.tip, PixelsOf(icon.icon));
}

void Win32Backend::TrayDelete(HWND hwnd, UINT id) {
    if (native::Handle n = Find(hwnd)) native::TrayDelete(n, id);
}

}  // namespace trez::win32
