// The screen as Windows describes it to a program that is per-monitor DPI
// aware (the executable's manifest says so): every figure in device pixels.
// Plain types only, as in win32_native.h.
#pragma once
#include <cstdint>

#include "platform/win32/win32_native.h"

namespace trez::win32::native {

struct MonitorRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

void ScreenSize(int& width, int& height);
// The resolution of the primary monitor, the one dialogs are centred on.
int ScreenPixelsPerInch();
// The primary monitor's rectangle on the virtual screen.
MonitorRect PrimaryMonitor();

// A window was moved onto a monitor of another resolution (WM_DPICHANGED,
// its wParam and lParam).
void KeepClientAcrossDpiChange(Handle window, std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace trez::win32::native
