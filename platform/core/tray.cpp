// The notification area: the shell's (hwnd, id) bookkeeping; the backend
// only shows and removes the pictures.
#include <algorithm>
#include <cstring>

#include "platform/core/internal.h"

namespace trez {
namespace {
// In order of adding; NIM_ADD keeps each (hwnd, id) pair unique.
std::vector<TrayIconInfo> g_tray;
}  // namespace

std::vector<TrayIconInfo> RegisteredTrayIcons() { return g_tray; }

void RemoveAllTrayIcons() {
    while (!g_tray.empty()) {
        TrayIconInfo r = g_tray.back();
        // Taken off before the backend call, so the loop ends even when that call throws, and a
        // call back into this code no longer finds the icon.
        g_tray.pop_back();
        try {
            CurrentBackend().TrayDelete(r.hwnd, r.id);
        } catch (const std::logic_error&) {
            // No backend left: nothing is shown.
        }
    }
}

// An icon added without NIF_MESSAGE never matches, whatever its callback number.
bool IsTrayCallback(const MSG& msg) {
    return std::any_of(g_tray.begin(), g_tray.end(), [&](const TrayIconInfo& r) {
        return r.hwnd == msg.hwnd && (r.flags & NIF_MESSAGE) && r.callback == msg.message;
    });
}

}  // namespace trez

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data) {
    using trez::g_tray;
    // A structure smaller than the one declared here is refused before any further field is read.
    if (!data || data->cbSize < sizeof(NOTIFYICONDATA)) return false;
    auto it = std::find_if(g_tray.begin(), g_tray.end(), [&](const trez::TrayIconInfo& r) {
        return r.hwnd == data->hWnd && r.id == data->uID;
    });
    switch (message) {
        case NIM_ADD: {
            if (it != g_tray.end()) return false;
            if (!trez::FindForm(data->hWnd)) return false;
            trez::TrayIconInfo rec;
            rec.hwnd = data->hWnd;
            rec.id = data->uID;
            rec.flags = data->uFlags;
            rec.callback = data->uCallbackMessage;
            // Stops at the first zero byte or one short of the array's size, so a tip without a
            // terminator is not read past its end.
            if (data->uFlags & NIF_TIP) rec.tip.assign(data->szTip, strnlen(data->szTip, sizeof(data->szTip) - 1));
            if (data->uFlags & NIF_ICON) rec.icon = trez::IconImage(data->hIcon);
            rec.app_title = Application ? Application->Title : std::string("trezvanik");
            // Recorded only once the backend accepts it, so a refused icon can be added again.
            if (!trez::CurrentBackend().TrayAdd(rec)) return false;
            g_tray.push_back(std::move(rec));
            return true;
        }
        case NIM_DELETE: {
            if (it == g_tray.end()) return false;
            // Copied because erase invalidates the iterator, and the backend still needs the pair.
            trez::TrayIconInfo rec = *it;
            g_tray.erase(it);
            trez::CurrentBackend().TrayDelete(rec.hwnd, rec.id);
            return true;
        }
        default:
            return false;
    }
}
