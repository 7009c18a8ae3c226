// The program's one message queue.
#include <deque>

#include "platform/core/internal.h"

namespace trez {
namespace {
std::deque<MSG> g_queue;
}  // namespace

bool QueueEmpty() { return g_queue.empty(); }

bool TakeMessage(MSG& out) {
    if (g_queue.empty()) return false;
    out = g_queue.front();
    g_queue.pop_front();
    return true;
}

void ClearQueue() { g_queue.clear(); }
void RequeueFront(const std::vector<MSG>& msgs) { g_queue.insert(g_queue.begin(), msgs.begin(), msgs.end()); }

// A window-less WM_CLOSE: the application's own window, which the
// application routes (TApplication::Handle).
void PostAppCloseRequest() { g_queue.push_back(MSG{0, WM_CLOSE, 0, 0}); }

}  // namespace trez

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd != 0 && !trez::FindForm(hwnd)) return false;
    trez::g_queue.push_back(MSG{hwnd, msg, wParam, lParam});
    return true;
}

void PostQuitMessage(int exitCode) { trez::g_queue.push_back(MSG{0, WM_QUIT, static_cast<WPARAM>(exitCode), 0}); }
