// Linked into a test build of the program only: the system refuses every
// window of the program's own classes, as it does when it runs out of
// window handles, so start-up fails the way a real refusal makes it fail.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK Refuse(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        const char* cls = reinterpret_cast<CBT_CREATEWNDA*>(lp)->lpcs->lpszClass;
        // Class atoms (the system's message box among them) pass.
        if (HIWORD(reinterpret_cast<ULONG_PTR>(cls)) != 0 && std::strncmp(cls, "Trezvanik", 9) == 0) return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Before main: the hook is in place when the program makes its first window.
const HHOOK hook = SetWindowsHookExA(WH_CBT, Refuse, nullptr, GetCurrentThreadId());

}  // namespace
