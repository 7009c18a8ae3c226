/*
 * Holds the state shared by the message and tray functions: the backend in use, the queue of
 * posted messages, the icon handles and the registered tray icons. Messages join at the back
 * through PostMessage and PostQuitMessage and leave at the front through TakeMessage.
 * Shell_NotifyIconA turns an icon handle into its image, asks the backend to show it and keeps the
 * record that IsTrayCallback compares messages with. SetBackend must come before whatever goes
 * through CurrentBackend, which throws without one.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/core/backend.h"
#include "platform/core/vcl.h"

namespace trez {
namespace {

Backend* g_backend = nullptr;
std::deque<MSG> g_queue;

// The images are not owned here; an entry must be unregistered before its image goes away.
std::map<HICON, const Image*> g_icons;
HICON g_next_icon = 0x00010001;

std::vector<TrayIconInfo> g_tray;

}  // namespace

Backend& CurrentBackend() {
    if (!g_backend) throw std::logic_error("no window system backend");
    return *g_backend;
}
void SetBackend(Backend* backend) { g_backend = backend; }

FrameMetrics MetricsFor(FrameKind kind) {
    switch (kind) {
        case FrameKind::None: return {0, 0, 0, 0};
        case FrameKind::Dialog: return {3, 22, 3, 3};
        case FrameKind::Sizeable: return {4, 23, 4, 4};
    }
    return {};
}

bool QueueEmpty() { return g_queue.empty(); }
bool TakeMessage(MSG& out) {
    if (g_queue.empty()) return false;
    out = g_queue.front();
    g_queue.pop_front();
    return true;
}

HICON RegisterIconImage(const Image* image) {
    HICON h = g_next_icon++;
    g_icons[h] = image;
    return h;
}
void UnregisterIconImage(HICON h) { g_icons.erase(h); }
const Image* IconImage(HICON h) {
    auto it = g_icons.find(h);
    return it == g_icons.end() ? nullptr : it->second;
}

std::vector<TrayIconInfo> RegisteredTrayIcons() { return g_tray; }

void RemoveAllTrayIcons() {
    while (!g_tray.empty()) {
        // Copied and taken off the list before the backend is called, so the loop shrinks the list
        // on each pass. The newest icon goes first.
        TrayIconInfo r = g_tray.back();
        g_tray.pop_back();
        if (g_backend) g_backend->TrayDelete(r.hwnd, r.id);
    }
}

bool IsTrayCallback(const MSG& msg) {
    // The callback number counts only if the icon was added with NIF_MESSAGE.
    return std::any_of(g_tray.begin(), g_tray.end(), [&](const TrayIconInfo& r) {
        return r.hwnd == msg.hwnd && (r.flags & NIF_MESSAGE) && r.callback == msg.message;
    });
}

void ClearQueue() { g_queue.clear(); }
// Inserting the whole range at once keeps its order: A, B put before C gives A, B, C.
void RequeueFront(const std::vector<MSG>& msgs) { g_queue.insert(g_queue.begin(), msgs.begin(), msgs.end()); }

}  // namespace trez

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Window 0 is accepted without a check; any other handle must belong to a form of the
    // application.
    if (hwnd != 0 && (!Application || !Application->FindForm(hwnd))) return false;
    trez::g_queue.push_back(MSG{hwnd, msg, wParam, lParam});
    return true;
}

void PostQuitMessage(int exitCode) {
    trez::g_queue.push_back(MSG{0, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
}

DWORD GetTickCount() { return trez::CurrentBackend().TickCount(); }

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data) {
    using trez::g_tray;
    if (!data || data->cbSize < sizeof(NOTIFYICONDATA)) return false;
    auto it = std::find_if(g_tray.begin(), g_tray.end(), [&](const trez::TrayIconInfo& r) {
        return r.hwnd == data->hWnd && r.id == data->uID;
    });
    switch (message) {
        case NIM_ADD: {
            if (it != g_tray.end()) return false;
            if (!Application || !Application->FindForm(data->hWnd)) return false;
            trez::TrayIconInfo rec;
            rec.hwnd = data->hWnd;
            rec.id = data->uID;
            rec.flags = data->uFlags;
            rec.callback = data->uCallbackMessage;
            // The bounded length stops the copy inside the array even when the tip has no
            // terminating null.
            if (data->uFlags & NIF_TIP) rec.tip.assign(data->szTip, strnlen(data->szTip, sizeof(data->szTip) - 1));
            if (data->uFlags & NIF_ICON) rec.icon = trez::IconImage(data->hIcon);
            // Recorded only once the backend has accepted it, so a refused icon leaves no entry
            // behind.
            if (!trez::CurrentBackend().TrayAdd(rec)) return false;
            g_tray.push_back(std::move(rec));
            return true;
        }
        case NIM_DELETE: {
            if (it == g_tray.end()) return false;
            // Copied first, because erasing the entry invalidates `it`.
            trez::TrayIconInfo rec = *it;
            g_tray.erase(it);
            trez::CurrentBackend().TrayDelete(rec.hwnd, rec.id);
            return true;
        }
        default:
            return false;
    }
}
