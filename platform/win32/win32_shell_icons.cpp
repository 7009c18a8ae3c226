// The notification area through Shell_NotifyIconA with the first version of
// its record; every icon is kept, for the shell that restarts empty.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/win32_shell_icons.h"

#include "platform/win32/win32_gdi_count.h"

namespace trez::win32::native {

// The shell's first record, which Windows and Wine take whatever the
// headers' newer layout (508 bytes) says: 88 bytes on 32-bit Windows.
static_assert(NOTIFYICONDATAA_V1_SIZE == offsetof(NOTIFYICONDATAA, szTip) + 64);
// Six 4-byte fields come before szTip on 32-bit Windows, so 24 + 64 = 88; on 64-bit Windows the
// two handles are wider, hence the test of the pointer size.
static_assert(sizeof(void*) != 4 || NOTIFYICONDATAA_V1_SIZE == 88);

namespace {

// What NIM_ADD needs, kept so that an icon can be given to the shell again. An entry in g_tray
// owns `icon`, but dropping the entry does not destroy it: RemoveFromShell does, or TrayAdd when
// the shell refuses.
struct TrayEntry {
    HWND window;
    UINT id;
    UINT flags;
    UINT callback;
    std::string tip;
    HICON icon;
};

std::vector<TrayEntry> g_tray;  // in the order of adding

bool AddToShell(const TrayEntry& e) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = e.window;
    nid.uID = e.id;
    // Flags such as NIF_INFO speak of fields past the end of the first record, so only the three
    // it has room for go through.
    nid.uFlags = e.flags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    nid.uCallbackMessage = e.callback;
    nid.hIcon = e.icon;
    // The 64 counts the terminating zero: a tip of 70 bytes is cut to 63.
    lstrcpynA(nid.szTip, e.tip.c_str(), 64);
    return Shell_NotifyIconA(NIM_ADD, &nid) != FALSE;
}

// Destroys the icon as well, so the entry must leave g_tray straight after, as each caller sees
// to.
void RemoveFromShell(const TrayEntry& e) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = e.window;
    nid.uID = e.id;
    Shell_NotifyIconA(NIM_DELETE, &nid);
    DestroyHeldIcon(e.icon);
}

}  // namespace

// The colour with its alpha, and the mask that older drawing paths use.
HICON MakeIcon(Pixels px) {
    if (!px.data || px.width <= 0 || px.height <= 0) return nullptr;
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = px.width;
    // A negative height makes the bitmap top-down, so its row 0 is row 0 of the pixels and the
    // loop need not flip them.
    h.bV5Height = -px.height;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = Held(GetDC(nullptr));
    HBITMAP color = Held(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseHeldDc(nullptr, screen);
    if (!color) return nullptr;
    // Width 16 gives 31 / 16 * 2 = 2 bytes a row, width 17 gives 32 / 16 * 2 = 4.
    const int stride = ((px.width + 15) / 16) * 2;  // 1-bit rows, word aligned
    std::vector<BYTE> mask(static_cast<size_t>(stride) * px.height, 0);
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            std::uint32_t p = px.data[static_cast<size_t>(y) * px.width + x];
            bool clear = (p >> 24) == 0;
            out[static_cast<size_t>(y) * px.width + x] = clear ? 0 : p;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set mask bit
            // over a zero colour leaves the background as it is.
            if (clear) mask[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    HBITMAP mono = Held(CreateBitmap(px.width, px.height, 1, 1, mask.data()));
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mono;
    HICON icon = Held(CreateIconIndirect(&ii));
    // CreateIconIndirect copies both bitmaps, so ours go whether or not it succeeded.
    DeleteHeld(color);
    DeleteHeld(mono);
    return icon;
}

bool IsIconCallback(HWND window, UINT msg) {
    for (const TrayEntry& e : g_tray)
        if (e.window == window && (e.flags & NIF_MESSAGE) && e.callback == msg) return true;
    return false;
}

void RemoveIconsOf(HWND window) {
    // The predicate has a side effect: it takes the icon from the shell, once for each matching
    // entry.
    std::erase_if(g_tray, [&](const TrayEntry& e) {
        if (e.window != window) return false;
        RemoveFromShell(e);
        return true;
    });
}

void RemoveAllIcons() {
    for (const TrayEntry& e : g_tray) RemoveFromShell(e);
    g_tray.clear();
}

void AddAllIconsAgain() {
    for (const TrayEntry& e : g_tray) AddToShell(e);
}

bool TrayAdd(Handle handle, std::uint32_t id, std::uint32_t flags, std::uint32_t callback, std::string_view tip,
             Pixels icon) {
    HWND h = reinterpret_cast<HWND>(handle);
    if (!IsOurs(h)) return false;
    TrayEntry e{h, id, flags, callback, std::string(tip), (flags & NIF_ICON) ? MakeIcon(icon) : nullptr};
    if (!AddToShell(e)) {
        DestroyHeldIcon(e.icon);
        return false;
    }
    g_tray.push_back(std::move(e));
    return true;
}

void TrayDelete(Handle handle, std::uint32_t id) {
    HWND h = reinterpret_cast<HWND>(handle);
    for (auto t = g_tray.begin(); t != g_tray.end(); ++t)
        if (t->window == h && t->id == id) {
            // The erase invalidates the iterator, so the search ends with the first match.
            RemoveFromShell(*t);
            g_tray.erase(t);
            return;
        }
}

}  // namespace trez::win32::native
