// The screen's size, resolution and primary monitor, and windows crossing
// onto a monitor of another resolution.
//
// The resolution calls are newer than the program's oldest Windows, so they
// are looked up at run time: the executable imports nothing beyond the
// system DLLs every Windows has, and still starts where they are missing.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32/win32_screen.h"

#include "platform/win32/win32_gdi_count.h"

namespace trez::win32::native {

namespace {

// shcore.dll, Windows 8.1: the monitor's effective resolution (its type 0).
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
// user32.dll, Windows 10 1607: a frame's size at a given resolution.
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <typename Fn>
Fn Lookup(const char* dll, const char* name) {
    // Loaded once and kept for the program's life.
    HMODULE module = GetModuleHandleA(dll);
    if (!module) module = LoadLibraryA(dll);
    // Through void*: a cast between function types draws a warning.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The primary monitor is the one whose top-left corner is the origin.
HMONITOR Primary() { return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

}  // namespace

void ScreenSize(int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

int ScreenPixelsPerInch() {
    static const auto for_monitor = Lookup<GetDpiForMonitorFn>("shcore.dll", "GetDpiForMonitor");
    if (for_monitor) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(for_monitor(Primary(), 0, &x, &y)) && y > 0) return static_cast<int>(y);
    }
    // Before Windows 8.1 every monitor has the system's one resolution.
    HDC dc = Held(GetDC(nullptr));
    int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    ReleaseHeldDc(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

MonitorRect PrimaryMonitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(Primary(), &info))
        return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    int w = 0, h = 0;
    ScreenSize(w, h);
    return {0, 0, w, h};
}

namespace {

// The message's figures, checked: any process can send or post it, and its
// rectangle is a pointer that only the system's own message makes good.
// The system sends it from the window's own thread (never posted, never from
// another), with one resolution for both axes, that of the monitor the
// suggested rectangle lies on.
bool SoundDpiChange(std::uintptr_t wParam, std::intptr_t lParam, UINT& dpi) {
    static const auto for_monitor = Lookup<GetDpiForMonitorFn>("shcore.dll", "GetDpiForMonitor");
    dpi = HIWORD(wParam);
    if (!for_monitor || InSendMessage() || LOWORD(wParam) != dpi || lParam == 0) return false;
    // A posted one points anywhere: read only memory that is there.
    MEMORY_BASIC_INFORMATION mem{};
    const auto* at = reinterpret_cast<const RECT*>(lParam);
    if (!VirtualQuery(at, &mem, sizeof mem) || mem.State != MEM_COMMIT ||
        (mem.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
        !(mem.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) ||
        reinterpret_cast<const char*>(at + 1) > static_cast<const char*>(mem.BaseAddress) + mem.RegionSize)
        return false;
    const RECT r = *at;
    if (r.right <= r.left || r.bottom <= r.top) return false;
    HMONITOR on = MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
    UINT x = 0, y = 0;
    return on && SUCCEEDED(for_monitor(on, 0, &x, &y)) && y == dpi;
}

}  // namespace

// The client area keeps its size and pixels: the program scales a dialog
// when it shows it, and re-scaling it in the middle of a drag (or of the
// About box's unrolling) would change its layout under the user's hand. Only
// the frame, which Windows 10 draws at the new monitor's resolution, gets
// its new size; the window's corner stays put, so it stays on the monitor
// that made it change and the drag goes on under the pointer. A message
// whose figures are not the system's changes nothing.
void KeepClientAcrossDpiChange(Handle window, std::uintptr_t wParam, std::intptr_t lParam) {
    UINT dpi = 0;
    if (!SoundDpiChange(wParam, lParam, dpi)) return;
    HWND h = reinterpret_cast<HWND>(window);
    static const auto adjust = Lookup<AdjustWindowRectExForDpiFn>("user32.dll", "AdjustWindowRectExForDpi");
    RECT client{}, outer{};
    if (!GetClientRect(h, &client) || !GetWindowRect(h, &outer)) return;
    const auto style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
    RECT frame = client;
    if (adjust)
        adjust(&frame, style, FALSE, ex_style, dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    SetWindowPos(h, nullptr, outer.left, outer.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace trez::win32::native
