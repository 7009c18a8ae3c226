// The GDI objects the backend holds, counted where it makes and frees them:
// the leak checks read the count, since not every system reports a
// process's own (Wine's GetGuiResources gives 0). Only files that include
// <windows.h> include this.
#pragma once

namespace trez::win32 {

// The program has one thread.
inline long g_gdi_held = 0;

inline long GdiObjectsHeld() { return g_gdi_held; }

// A made object, counted unless the system gave none.
template <typename T>
T Held(T object) {
    if (object) ++g_gdi_held;
    return object;
}

inline void DeleteHeld(HGDIOBJ object) {
    if (object && DeleteObject(object)) --g_gdi_held;
}

inline void DestroyHeldIcon(HICON icon) {
    if (icon && DestroyIcon(icon)) --g_gdi_held;
}

inline void ReleaseHeldDc(HWND window, HDC dc) {
    if (dc && ReleaseDC(window, dc)) --g_gdi_held;
}

// A window's region belongs to the system once it takes it.
inline void GiveRegion(HWND window, HRGN region, BOOL redraw) {
    if (SetWindowRgn(window, region, redraw)) {
        if (region) --g_gdi_held;
    } else {
        DeleteHeld(region);
    }
}

}  // namespace trez::win32
