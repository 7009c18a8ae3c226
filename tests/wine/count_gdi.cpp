// Linked into a test build of the program only: it answers the registered
// message "TrezvanikCountGdiObjects", posted to any of its windows with a
// window to answer in wParam, by posting the backend's count of the GDI
// objects it holds back to that window.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32/win32_gdi_count.h"

namespace {

const UINT ask = RegisterWindowMessageA("TrezvanikCountGdiObjects");

LRESULT CALLBACK Answer(int code, WPARAM wp, LPARAM lp) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && m->message == ask && ask != 0)
        PostMessageA(reinterpret_cast<HWND>(m->wParam), ask, static_cast<WPARAM>(trez::win32::GdiObjectsHeld()), 0);
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Before main: in place when the program's loop starts.
const HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, Answer, nullptr, GetCurrentThreadId());

}  // namespace
