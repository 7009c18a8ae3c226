// The Windows desktop backend: system windows, the shell's notification
// area and a tick counter with the system timer's period. The system calls
// themselves sit behind win32_native.h.
#pragma once
#include <map>
#include <set>

#include "platform/core/backend.h"
#include "platform/win32/win32_accessible.h"
#include "platform/win32/win32_native.h"

namespace trez::win32 {

class Win32Backend final : public Backend, private native::Events, private native::AccessibleSource {
public:
    // Throws native::SystemError when the application window cannot be made.
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    void WaitForEvents() override;
    void PollEvents() override;
    void WaitForEventsOrTick(std::uint32_t tick) override;
    std::uint32_t TickCount() override;
    int ScreenPixelsPerInch() override;
    Rect PrimaryMonitor() override;
    Pixel SystemColor(TColor named) override;
    void CreateWindow(HWND h, const WindowParams& p, const Rect& client) override;
    void DestroyWindow(HWND h) override;
    void SetVisible(HWND h, bool visible) override;
    void SetBounds(HWND h, const Rect& client) override;
    void SetCaption(HWND h, std::string_view caption) override;
    void SetEnabled(HWND h, bool enabled) override;
    void Present(HWND h, const Canvas& canvas) override;
    void SetAppPresence(bool present, std::string_view title, const Image* icon) override;
    bool TrayAdd(const TrayIconInfo& icon) override;
    void TrayDelete(HWND hwnd, UINT id) override;
    void AccessibleChanged(const AccessibleEvent& e) override;

private:
    void Message(std::uint32_t window, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) override;
    void AppCloseRequested() override;
    int SessionEnding() override;
    void ColorsChanged() override;
    // The MSAA objects' view of the core's tree (win32_backend_accessible.cpp).
    bool Node(std::uint32_t window, int child, native::AccNode& out) override;
    int ChildCount(std::uint32_t window) override;
    bool Press(std::uint32_t window, int child) override;
    native::Handle Find(HWND h) const;
    // WaitForEvents, and with a tick, no later than the counter's next step.
    void Wait(const std::uint32_t* tick);

    std::map<HWND, native::Handle> windows_;
    std::set<HWND> dialogs_told_;  // shown, as clients were told
    bool repaint_ = false;
};

}  // namespace trez::win32
