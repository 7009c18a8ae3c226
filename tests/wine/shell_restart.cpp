// Plays Explorer restarting, for the Wine tests:
//   shell_restart forget    the notification area loses the program's icons
//   shell_restart announce  the new shell's TaskbarCreated broadcast
//   shell_restart when CAPTION  both, once a window of the program so
//                           captioned shows (prints "ready" first)
// Prints how many of the program's windows held an icon (forget, when), and
// the captioned window's client height at the restart (when).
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

int ForgetAll() {
    int count = 0;
    EnumWindows(Forget, reinterpret_cast<LPARAM>(&count));
    return count;
}

void Announce() { SendNotifyMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "forget") == 0) {
        std::printf("%d\n", ForgetAll());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "announce") == 0) {
        Announce();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "when") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        HWND shown = nullptr;
        for (int i = 0; i < 20000 && !(shown && IsWindowVisible(shown)); ++i) {
            shown = FindWindowA("TrezvanikForm", argv[2]);
            if (!(shown && IsWindowVisible(shown))) Sleep(1);
        }
        if (!shown) return 1;
        RECT r{};
        GetClientRect(shown, &r);
        int count = ForgetAll();
        // The old shell's icons are gone before the new one starts.
        Sleep(200);
        Announce();
        std::printf("%d %ld\n", count, static_cast<long>(r.bottom - r.top));
        return 0;
    }
    std::fprintf(stderr, "usage: shell_restart forget|announce|when CAPTION\n");
    return 2;
}
