/* The floor for Windows notification-area icons: one Shell_NotifyIconA per
 * icon, N icons (8 by default), each with the stock application icon, then
 * a message loop until it is ended. Run under Wine beside the program.
 * With N = 0 it adds none and only waits: the bench keeps one running so
 * that Wine's desktop (explorer.exe) outlives each timed program.
 *
 *   win32_floor.exe [N] */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 8;
    if (n < 0 || n > 64) return 2;
    /* The icons' owner: a hidden top-level window of a stock class. Not a
     * message-only one: Wine's shell forgets the icons of a top-level owner
     * as soon as it is destroyed, the process ended however, but keeps a
     * message-only owner's for good, and a bench that ends this client
     * would fill the tray with them. */
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
    HICON icon = LoadIconA(NULL, (LPCSTR)IDI_APPLICATION);
    for (int i = 0; i < n; ++i) {
        NOTIFYICONDATAA nid;
        ZeroMemory(&nid, sizeof nid);
        nid.cbSize = sizeof nid;
        nid.hWnd = owner;
        nid.uID = (UINT)(i + 1);
        nid.uFlags = NIF_ICON;
        nid.hIcon = icon;
        if (!Shell_NotifyIconA(NIM_ADD, &nid)) return 1;
    }
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
