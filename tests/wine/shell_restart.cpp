// Plays Explorer restarting, for the Wine tests:
//   shell_restart forget    the notification area loses the program's icons
//   shell_restart announce  the new shell's TaskbarCreated broadcast
// Prints how many of the program's windows held an icon (forget).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace {

BOOL CALLBACK Forget(HWND h, LPARAM count) {
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::strcmp(cls, "TrezvanikForm") != 0) return TRUE;
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = h;
    nid.uID = 1;
    if (Shell_NotifyIconA(NIM_DELETE, &nid)) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "forget") == 0) {
        int count = 0;
        EnumWindows(Forget, reinterpret_cast<LPARAM>(&count));
        std::printf("%d\n", count);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "announce") == 0) {
        SendNotifyMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: shell_restart forget|announce\n");
    return 2;
}
