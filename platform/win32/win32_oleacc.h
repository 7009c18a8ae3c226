// The system libraries that serve accessible objects (oleacc, ole32,
// oleaut32), loaded at the first request of a client: a program no screen
// reader asks loads none of them, and the executable imports only the
// system libraries every Windows has. Include after <windows.h> and <oleacc.h>.
#pragma once

namespace trez::win32::native {

struct OleAcc {
    LRESULT(WINAPI* LresultFromObject)(REFIID, WPARAM, LPUNKNOWN);
    HRESULT(WINAPI* AccessibleObjectFromWindow)(HWND, DWORD, REFIID, void**);
    BSTR(WINAPI* SysAllocStringLen)(const OLECHAR*, UINT);
    HRESULT(WINAPI* CoDisconnectObject)(LPUNKNOWN, DWORD);
};

// The entry points, loaded and COM started on this thread at the first
// call; nullptr when any is missing (then the system's default answers).
const OleAcc* LoadOleAcc();
// Undoes what LoadOleAcc did; the program's end calls it.
void UnloadOleAcc();

}  // namespace trez::win32::native
