// Plays the system ending the session, for the Wine tests, at a moment the
// test chooses:
//   end_session CAPTION   once a window of the program so captioned shows,
//                         asks every window of the program whether the
//                         session may end, then tells them it ends
// Prints "ready" once running, then the captioned window's client height
// when the session ended and how many windows agreed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

BOOL CALLBACK Collect(HWND h, LPARAM out) {
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::strncmp(cls, "Trezvanik", 9) == 0) reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: end_session CAPTION\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    HWND shown = nullptr;
    for (int i = 0; i < 20000 && !(shown && IsWindowVisible(shown)); ++i) {
        shown = FindWindowA("TrezvanikForm", argv[1]);
        if (!(shown && IsWindowVisible(shown))) Sleep(1);
    }
    if (!shown) return 1;
    RECT r{};
    GetClientRect(shown, &r);
    std::vector<HWND> windows;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    int agreed = 0;
    for (HWND h : windows) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(h, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer) && answer) ++agreed;
    }
    // The process may end inside the first of these: the rest find no window.
    for (HWND h : windows) SendMessageTimeoutA(h, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, nullptr);
    std::printf("%ld %d/%zu\n", static_cast<long>(r.bottom - r.top), agreed, windows.size());
    return 0;
}
