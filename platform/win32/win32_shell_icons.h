// The program's icons in the shell's notification area, and the system's
// icons made from our pixels. Only files that include <windows.h> include
// this.
#pragma once
#include "platform/win32/win32_native.h"

namespace trez::win32::native {

// An icon of the system's from our pixels (null for none); counted as held.
HICON MakeIcon(Pixels px);

// Whether `msg` is the callback message of one of `window`'s icons.
bool IsIconCallback(HWND window, UINT msg);
// The shell lets go of `window`'s icons: the window is going.
void RemoveIconsOf(HWND window);
// ... and of every icon: the program ends.
void RemoveAllIcons();
// The shell is given every icon again, in the order of adding: it restarted
// with an empty notification area.
void AddAllIconsAgain();

// Whether `window` is one of ours (win32_native.cpp).
bool IsOurs(HWND window);

}  // namespace trez::win32::native
