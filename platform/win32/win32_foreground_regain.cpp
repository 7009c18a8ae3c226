#include "platform/win32/win32_foreground_regain.h"

#include <algorithm>

namespace trez::win32::native {

namespace {

constexpr DWORD kDockingMs = 10000;
constexpr UINT kRegainEveryMs = 100;

// The process that keeps the notification area.
DWORD ShellProcess() {
    DWORD pid = 0;
    if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr)) GetWindowThreadProcessId(tray, &pid);
    return pid;
}

}  // namespace

void ForegroundRegain::Start(HWND app, const std::vector<HWND>& shown) {
    HWND foreground = GetForegroundWindow();
    DWORD pid = 0;
    GetWindowThreadProcessId(foreground, &pid);
    regain_ = std::ranges::find(shown, foreground) != shown.end() || (!shown.empty() && pid && pid == ShellProcess());
    since_ = GetTickCount();
    if (regain_) SetTimer(app, kRegainTimer, kRegainEveryMs, nullptr);
}

bool ForegroundRegain::Look(HWND app) {
    HWND foreground = GetForegroundWindow();
    DWORD pid = 0;
    GetWindowThreadProcessId(foreground, &pid);
    // Another program's window: the user went there. A hidden one, such as a
    // console's that a starting program makes, is no place the user can go.
    const bool elsewhere =
        foreground && IsWindowVisible(foreground) && pid != GetCurrentProcessId() && pid != ShellProcess();
    if (!regain_ || elsewhere || GetTickCount() - since_ >= kDockingMs) {
        regain_ = false;
        KillTimer(app, kRegainTimer);
        return false;
    }
    return pid && pid == ShellProcess();
}

}  // namespace trez::win32::native
