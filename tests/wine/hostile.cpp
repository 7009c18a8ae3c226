// Another process on the program's desktop that sends it what any process
// may, for the Wine tests:
//   hostile storm SEED COUNT  COUNT messages from a seeded generator, each sent
//                             or posted to one of the program's windows; the
//                             invariants checked every 200 and at the end
//   hostile check             the invariants now
//   hostile calm              closes the shown dialogs, the top one first
//   hostile capture           a left press posted to each hidden window; prints
//                             the program's capture window (0: none)
//   hostile dpi               forged WM_DPICHANGED messages to the shown dialog;
//                             prints its outer size before and after
//   hostile cycles N K        opens and closes every dialog N times (the About
//                             box every K-th time) with posted messages
//   hostile gdi               the GDI objects the program holds, as its test
//                             build counts them (-1: not a counting build)
// The invariants: the program answers; its shown windows form one modal
// stack, the top one enabled and every one below disabled; with none shown
// every window is enabled; no system message box. Exit 0 when they hold.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UINT kTrayCallback = WM_USER + 1;
// The farewell dialog's "Smalin" button, client coordinates, with a margin:
// a press there ends the program, as it should.
constexpr RECT kSmalin = {112 - 4, 176 - 4, 187 + 4, 201 + 4};

DWORD g_pid = 0;

struct Win {
    HWND h;
    std::string title;  // as first seen: the storm changes titles
    bool app;
};

std::map<HWND, std::string> g_titles;

std::string Title(HWND h) {
    char text[256] = {};
    GetWindowTextA(h, text, sizeof text);
    return text;
}

BOOL CALLBACK Collect(HWND h, LPARAM out) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != g_pid) return TRUE;
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    bool app = std::strcmp(cls, "TrezvanikApplication") == 0;
    bool form = std::strcmp(cls, "TrezvanikForm") == 0;
    bool sysbox = std::strcmp(cls, "#32770") == 0;
    if (!app && !form && !sysbox) return TRUE;
    auto it = g_titles.find(h);
    if (it == g_titles.end()) it = g_titles.emplace(h, Title(h)).first;
    reinterpret_cast<std::vector<Win>*>(out)->push_back({h, sysbox ? "#32770" : it->second, app});
    return TRUE;
}

// The program's top-level windows, the topmost first.
std::vector<Win> Windows() {
    std::vector<Win> out;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

bool FindProgram() {
    HWND app = FindWindowA("TrezvanikApplication", nullptr);
    if (!app) return false;
    GetWindowThreadProcessId(app, &g_pid);
    return g_pid != 0;
}

bool Answers(DWORD ms) {
    HWND app = FindWindowA("TrezvanikApplication", nullptr);
    DWORD_PTR r = 0;
    return app && SendMessageTimeoutA(app, WM_NULL, 0, 0, SMTO_NORMAL, ms, &r);
}

// What is wrong now, or "" when the invariants hold.
std::string Wrong(int* depth = nullptr, int* errors = nullptr) {
    std::vector<Win> all = Windows();
    std::vector<const Win*> shown;
    int err = 0;
    for (const Win& w : all) {
        if (w.title == "#32770") return "a system message box";
        if (w.app || !IsWindowVisible(w.h)) continue;
        shown.push_back(&w);
        if (w.title == "trezvanik") ++err;
    }
    if (depth) *depth = static_cast<int>(shown.size());
    if (errors) *errors = err;
    char line[256];
    if (shown.empty()) {
        for (const Win& w : all)
            if (!w.app && !IsWindowEnabled(w.h)) {
                std::snprintf(line, sizeof line, "\"%s\" disabled with no dialog shown", w.title.c_str());
                return line;
            }
        return "";
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        bool enabled = IsWindowEnabled(shown[i]->h) != FALSE;
        if (enabled != (i == 0)) {
            std::snprintf(line, sizeof line, "\"%s\", level %zu of %zu from the top, %s", shown[i]->title.c_str(),
                          i + 1, shown.size(), enabled ? "enabled under another dialog" : "disabled on top");
            return line;
        }
    }
    return "";
}

// The program runs on while this looks, and a modal start or end passes
// through states between: a fault is one that stays.
std::string Check() {
    std::string wrong;
    for (int i = 0; i < 40; ++i) {
        if (!Answers(5000)) return "the program does not answer";
        wrong = Wrong();
        if (wrong.empty()) return "";
        Sleep(25);
    }
    return wrong;
}

LPARAM Point(std::mt19937& rng, bool farewell) {
    for (;;) {
        int x = static_cast<int>(rng() % 400) - 40, y = static_cast<int>(rng() % 300) - 40;
        if (farewell && x >= kSmalin.left && x < kSmalin.right && y >= kSmalin.top && y < kSmalin.bottom) continue;
        return MAKELPARAM(x, y);
    }
}

struct Storm {
    std::mt19937 rng;
    UINT taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    std::string huge = std::string(1 << 20, 'W');
    std::vector<char> buffer = std::vector<char>(1 << 16);
    RECT rect{};
    long sent = 0, posted = 0;

    explicit Storm(unsigned seed) : rng(seed) {}

    template <typename T>
    T Pick(std::initializer_list<T> from) {
        return from.begin()[rng() % from.size()];
    }

    // The last messages, told on a failure.
    std::deque<std::string> recent;

    void Deliver(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool may_post) {
        char line[160];
        std::snprintf(line, sizeof line, "%s %#x wParam %#llx lParam %#llx to \"%s\"",
                      may_post ? "post" : "send", msg, static_cast<unsigned long long>(wp),
                      static_cast<unsigned long long>(lp), g_titles[h].c_str());
        if (recent.size() == 12) recent.pop_front();
        recent.push_back(line);
        if (may_post && rng() % 2) {
            recent.back().replace(0, 4, "post");
            PostMessageA(h, msg, wp, lp);
            ++posted;
        } else {
            recent.back().replace(0, 4, "send");
            // A message that opens a dialog returns when it closes: no waiting.
            DWORD_PTR r = 0;
            SendMessageTimeoutA(h, msg, wp, lp, SMTO_NORMAL, 20, &r);
            ++sent;
        }
    }

    void One(const Win& w) {
        const bool farewell = w.title == "      ";
        // Closing the main window (Form8, made first) or the application's
        // ends the program, as it should.
        const bool ends = w.app || w.title == "Form8";
        switch (rng() % 12) {
            case 0: {  // the tray callback: every mouse message, and values that are none
                LPARAM lp = rng() % 3 ? WM_MOUSEFIRST + static_cast<LPARAM>(rng() % 15) : static_cast<LPARAM>(rng());
                Deliver(w.h, kTrayCallback, rng() % 4 ? 1 : rng(), lp, true);
                break;
            }
            case 1:
                if (ends) break;
                if (rng() % 2) Deliver(w.h, WM_CLOSE, 0, 0, true);
                else Deliver(w.h, WM_SYSCOMMAND, SC_CLOSE, 0, true);
                break;
            case 2:
                if (rng() % 2) Deliver(w.h, WM_QUERYENDSESSION, 0, Pick<LPARAM>({0, static_cast<LPARAM>(ENDSESSION_LOGOFF)}), true);
                else Deliver(w.h, WM_ENDSESSION, FALSE, Pick<LPARAM>({0, static_cast<LPARAM>(ENDSESSION_LOGOFF)}), true);
                break;
            case 3: {
                // Text: none, huge, or a few bytes; the titles are put back at the end.
                const char* text = Pick<const char*>({nullptr, huge.c_str(), "\xC9t\xE9 1", ""});
                Deliver(w.h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), false);
                break;
            }
            case 4: {
                WPARAM size = Pick<WPARAM>({0, 1, 64, buffer.size(), 0x7FFFFFFF});
                LPARAM to = rng() % 3 ? reinterpret_cast<LPARAM>(buffer.data()) : 0;
                if (size > buffer.size() && to) size = buffer.size();
                Deliver(w.h, WM_GETTEXT, size, to, false);
                break;
            }
            case 5: {
                // A resolution of nothing, of one, huge or plausible; a rectangle
                // absent, inverted, huge, or an address of this process.
                WORD dpi = Pick<WORD>({0, 1, 65535, 96, 192, static_cast<WORD>(rng())});
                static const RECT shapes[] = {{100, 100, 50, 50}, {-100000, -100000, 100000, 100000},
                                              {0, 0, 300, 200}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
                rect = shapes[rng() % std::size(shapes)];
                LPARAM lp = Pick<LPARAM>({0, reinterpret_cast<LPARAM>(&rect), static_cast<LPARAM>(rng())});
                Deliver(w.h, WM_DPICHANGED, MAKEWPARAM(dpi, rng() % 4 ? dpi : static_cast<WORD>(rng())), lp, true);
                break;
            }
            case 6:
                switch (rng() % 3) {
                    case 0: Deliver(w.h, WM_DISPLAYCHANGE, Pick<WPARAM>({0, 8, 32, rng()}), static_cast<LPARAM>(rng()), true); break;
                    case 1: Deliver(w.h, WM_SETTINGCHANGE, rng() % 2 ? 0 : rng(), 0, true); break;
                    default: Deliver(w.h, taskbar_created, 0, 0, true); break;
                }
                break;
            case 7:
            case 8: {  // keys (Alt+F4 closes, as it should)
                if (farewell || w.app) break;
                UINT msg = Pick<UINT>({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP});
                WPARAM key = rng() % 2 ? Pick<WPARAM>({VK_SPACE, VK_RETURN, VK_ESCAPE, VK_TAB, VK_F4}) : rng() % 256;
                Deliver(w.h, msg, key, rng() % 2 ? 1 : static_cast<LPARAM>(rng()), true);
                break;
            }
            case 9:
            case 10: {  // the mouse
                UINT msg = WM_MOUSEFIRST + static_cast<UINT>(rng() % 14);
                Deliver(w.h, msg, rng() % 2 ? 0 : rng() % 32, Point(rng, farewell), true);
                break;
            }
            default: {  // numbers of the program's and of the application's ranges
                UINT msg = rng() % 2 ? WM_USER + static_cast<UINT>(rng() % (WM_APP - WM_USER))
                                     : WM_APP + static_cast<UINT>(rng() % (0xC000 - WM_APP));
                if (msg == kTrayCallback) ++msg;
                Deliver(w.h, msg, rng(), static_cast<LPARAM>(rng()), true);
                break;
            }
        }
    }
};

int RunStorm(unsigned seed, long count) {
    Storm s(seed);
    std::vector<Win> targets = Windows();
    int deepest = 0, most_errors = 0;
    HWND app = FindWindowA("TrezvanikApplication", nullptr);
    for (long i = 0; i < count; ++i) {
        if (i % 50 == 0) targets = Windows();  // dialogs and error boxes come and go
        if (targets.empty() || !IsWindow(app)) {
            std::printf("FAIL: the program's windows are gone after %ld messages (seed %u); the last ones:\n", i, seed);
            for (const std::string& line : s.recent) std::printf("  %s\n", line.c_str());
            return 1;
        }
        s.One(targets[s.rng() % targets.size()]);
        if (i % 200 == 199) {
            int depth = 0, errors = 0;
            Wrong(&depth, &errors);
            deepest = std::max(deepest, depth);
            most_errors = std::max(most_errors, errors);
            std::string wrong = Check();
            if (!wrong.empty()) {
                std::printf("FAIL after %ld messages (seed %u): %s; the last ones:\n", i + 1, seed, wrong.c_str());
                for (const std::string& line : s.recent) std::printf("  %s\n", line.c_str());
                return 1;
            }
        }
    }
    // The titles as they were, so the test finds the windows by name again.
    for (const Win& w : Windows())
        if (!w.app && w.title != "#32770" && Title(w.h) != w.title)
            SendMessageTimeoutA(w.h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.title.c_str()), SMTO_NORMAL, 2000,
                                nullptr);
    std::string wrong = Check();
    if (!wrong.empty()) {
        std::printf("FAIL at the end (seed %u): %s\n", seed, wrong.c_str());
        return 1;
    }
    std::printf("%ld sent, %ld posted; at most %d dialogs shown at once, %d of them error boxes\n", s.sent, s.posted,
                deepest, most_errors);
    return 0;
}

int Calm() {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        const Win* top = nullptr;
        std::vector<Win> all = Windows();
        for (const Win& w : all)
            if (!w.app && IsWindowVisible(w.h)) {
                top = &w;
                break;
            }
        if (!top) return 0;
        // The window system's close, as the title bar's box or Alt+F4 give it.
        PostMessageA(top->h, WM_CLOSE, 0, 0);
        Sleep(100);
        Answers(5000);
    }
    std::printf("FAIL: dialogs still shown\n");
    return 1;
}

HWND Form(const char* title) {
    for (const Win& w : Windows())
        if (!w.app && w.title == title) return w.h;
    return nullptr;
}

bool Await(const char* what, DWORD ms, bool (*done)(HWND), HWND h) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(2))
        if (done(h)) return true;
    std::printf("FAIL: %s\n", what);
    return false;
}

bool Hidden(HWND h) { return !IsWindowVisible(h); }
int Rows(HWND h) {
    RECT r{};
    return GetClientRect(h, &r) ? static_cast<int>(r.bottom - r.top) : -1;
}
bool Unrolled(HWND h) { return Rows(h) >= 152; }

// The About box's roll takes 76 ticks of the counter, longer on a loaded
// machine: it has failed only once it stops moving short of its end. The
// rows it went through tell a lost press (it never moved) from one taken
// during the roll-down (the program's rule: down, then up again, and open).
bool AwaitRoll(const char* what, bool (*done)(HWND), HWND h) {
    int last = Rows(h), lowest = last, highest = last;
    for (DWORD moved = GetTickCount(); GetTickCount() - moved < 10000; Sleep(2)) {
        if (done(h)) return true;
        int rows = Rows(h);
        if (rows == last) continue;
        last = rows;
        lowest = std::min(lowest, rows);
        highest = std::max(highest, rows);
        moved = GetTickCount();
    }
    std::printf("FAIL: %s (%d rows high, still for 10 s; between %d and %d rows since)\n", what, last, lowest,
                highest);
    return false;
}
bool ErrorBoxShown(HWND) {
    for (const Win& w : Windows())
        if (!w.app && w.title == "trezvanik" && IsWindowVisible(w.h)) return true;
    return false;
}
bool NoErrorBox(HWND h) { return !ErrorBoxShown(h); }

void Press(HWND h, int x, int y) {
    PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

HWND TopErrorBox() {
    for (const Win& w : Windows())
        if (!w.app && w.title == "trezvanik" && IsWindowVisible(w.h)) return w.h;
    return nullptr;
}

// The window so titled once it shows (the program makes a dialog's window
// when it first shows it), or null after 10 s.
HWND WaitShown(const char* title) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(2)) {
        HWND h = Form(title);
        if (h && IsWindowVisible(h)) return h;
    }
    std::printf("FAIL: \"%s\" does not show\n", title);
    return nullptr;
}

int Cycles(long n, long about_every) {
    HWND main = Form("Param\xE8tres");
    std::vector<HWND> icons;
    for (char c = '2'; c <= '8'; ++c) icons.push_back(Form((std::string("Form") + c).c_str()));
    for (HWND h : icons)
        if (!h || !main) {
            std::printf("FAIL: an icon window is missing\n");
            return 1;
        }
    for (long i = 0; i < n; ++i) {
        for (HWND icon : icons) {
            PostMessageA(icon, kTrayCallback, 1, WM_LBUTTONDOWN);
            HWND box = WaitShown("Trezvanik sovi\xE9tique !");
            if (!box) return 1;
            if (icon == icons[0]) {
                // The same icon again: refused, in the error box, answered by its OK.
                PostMessageA(icon, kTrayCallback, 1, WM_LBUTTONDOWN);
                if (!Await("the error box shows", 10000, ErrorBoxShown, nullptr)) return 1;
                Press(TopErrorBox(), 101 + 37, 56 + 12);
                if (!Await("the error box goes", 10000, NoErrorBox, nullptr)) return 1;
            }
            Press(box, 80 + 37, 56 + 12);
            if (!Await("the message box goes", 10000, Hidden, box)) return 1;
        }
        PostMessageA(main, kTrayCallback, 1, WM_RBUTTONDOWN);
        HWND farewell = WaitShown("      ");
        if (!farewell) return 1;
        PostMessageA(farewell, WM_CLOSE, 0, 0);
        if (!Await("the farewell dialog goes", 10000, Hidden, farewell)) return 1;
        if (about_every > 0 && i % about_every == 0) {
            PostMessageA(main, kTrayCallback, 1, WM_LBUTTONDOWN);
            HWND about = WaitShown("About...");
            if (!about || !AwaitRoll("the About box unrolls", Unrolled, about)) return 1;
            Press(about, 80 + 27, 112 + 12);
            if (!AwaitRoll("the About box goes after a click on its button", Hidden, about)) return 1;
        }
    }
    std::printf("%ld cycles\n", n);
    return 0;
}

DWORD ProgramThread() {
    HWND app = FindWindowA("TrezvanikApplication", nullptr);
    return app ? GetWindowThreadProcessId(app, nullptr) : 0;
}

int Capture() {
    for (const Win& w : Windows())
        if (!w.app && !IsWindowVisible(w.h)) PostMessageA(w.h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    Sleep(200);
    Answers(5000);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(ProgramThread(), &info)) return 1;
    std::printf("%#lx\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(info.hwndCapture)));
    return 0;
}

int Dpi() {
    HWND shown = nullptr;
    for (const Win& w : Windows())
        if (!w.app && IsWindowVisible(w.h)) {
            shown = w.h;
            break;
        }
    if (!shown) return 1;
    RECT before{}, after{};
    GetWindowRect(shown, &before);
    RECT inverted = {500, 500, 100, 100};
    for (WORD dpi : {WORD{0}, WORD{1}, WORD{65535}, WORD{192}}) {
        WPARAM wp = MAKEWPARAM(dpi, dpi);
        SendMessageTimeoutA(shown, WM_DPICHANGED, wp, 0, SMTO_NORMAL, 2000, nullptr);
        SendMessageTimeoutA(shown, WM_DPICHANGED, wp, reinterpret_cast<LPARAM>(&inverted), SMTO_NORMAL, 2000, nullptr);
        PostMessageA(shown, WM_DPICHANGED, wp, 0);
        PostMessageA(shown, WM_DPICHANGED, wp, 0x10000);
    }
    Sleep(300);
    Answers(5000);
    GetWindowRect(shown, &after);
    std::printf("%ld %ld %ld %ld\n", before.right - before.left, before.bottom - before.top, after.right - after.left,
                after.bottom - after.top);
    return 0;
}

// The test build answers this registered message, posted with the window
// to tell, by posting the count back to it.
int Gdi() {
    HWND me = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HWND app = FindWindowA("TrezvanikApplication", nullptr);
    if (!me || !app) return 1;
    UINT ask = RegisterWindowMessageA("TrezvanikCountGdiObjects");
    PostMessageA(app, ask, reinterpret_cast<WPARAM>(me), 0);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3000;) {
        MSG m;
        while (PeekMessageA(&m, me, 0, 0, PM_REMOVE))
            if (m.message == ask) {
                std::printf("%ld\n", static_cast<long>(m.wParam));
                return 0;
            }
        Sleep(10);
    }
    std::printf("-1\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (!FindProgram()) {
        std::printf("FAIL: no program running\n");
        return 1;
    }
    if (cmd == "storm" && argc == 4)
        return RunStorm(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)), std::strtol(argv[3], nullptr, 0));
    if (cmd == "check" && argc == 2) {
        std::string wrong = Check();
        int depth = 0, errors = 0;
        Wrong(&depth, &errors);
        if (wrong.empty()) std::printf("ok: %d dialogs shown, %d of them error boxes\n", depth, errors);
        else std::printf("FAIL: %s\n", wrong.c_str());
        return wrong.empty() ? 0 : 1;
    }
    if (cmd == "calm" && argc == 2) return Calm();
    if (cmd == "cycles" && argc == 4) return Cycles(std::strtol(argv[2], nullptr, 0), std::strtol(argv[3], nullptr, 0));
    if (cmd == "capture" && argc == 2) return Capture();
    if (cmd == "dpi" && argc == 2) return Dpi();
    if (cmd == "gdi" && argc == 2) return Gdi();
    std::fprintf(stderr, "usage: hostile storm SEED COUNT | check | calm | cycles N K | capture | dpi | gdi\n");
    return 2;
}
