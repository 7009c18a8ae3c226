// Another process on the program's desktop that sends it what any process
// may, for the Wine tests:
//   hostile storm SEED COUNT  COUNT messages from a seeded generator, each sent
//                             or posted to one of the program's windows, some of
//                             them asking for accessible objects that are then
//                             claimed, misused, kept or dropped; the invariants
//                             checked every 200 and at the end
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
//   hostile atoms             the session's global atoms in use
//   hostile posted N          N requests for an accessible object posted to each
//                             window; prints the answers left unclaimed
//   hostile careless N        N requests for the objects of the program's windows,
//                             half never claimed, half claimed and held as the
//                             client dies
// The invariants: the program answers; its shown windows form one modal
// stack, the top one enabled and every one below disabled; every hidden
// window enabled; every error box is shown and sits over a dialog; no
// system message box. Exit 0 when they hold.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleacc.h>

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
    char line[256];
    for (const Win& w : all) {
        if (w.title == "#32770") return "a system message box";
        const bool error_box = !w.app && w.title == "trezvanik";
        // An error box lives exactly while it waits for its answer, shown:
        // one hidden would be a level no one can answer.
        if (error_box && !IsWindowVisible(w.h)) return "an error box hidden while it waits";
        if (w.app) continue;
        if (!IsWindowVisible(w.h)) {
            // No dialog is ever above a hidden window: the tray's go on
            // taking their messages.
            if (!IsWindowEnabled(w.h)) {
                std::snprintf(line, sizeof line, "hidden \"%s\" disabled", w.title.c_str());
                return line;
            }
            continue;
        }
        shown.push_back(&w);
        err += error_box;
    }
    if (depth) *depth = static_cast<int>(shown.size());
    if (errors) *errors = err;
    // One error box per level, each over the dialog it refused to show
    // again (the program raises no other error): the bottom level is a
    // dialog.
    if (!shown.empty() && shown.back()->title == "trezvanik") return "an error box with no dialog under it";
    if (shown.empty()) return "";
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

VARIANT Variant(VARTYPE type, LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    v.lVal = value;
    return v;
}

// A client of the accessible objects, careless or hostile: it asks and never
// claims, claims with another wParam or twice, calls with children out of
// range and VARIANTs of the wrong type, keeps objects past their window's
// hiding and dies holding some. Its invariant: an object whose window stays
// hidden answers nothing but failures.
struct Reader {
    struct Kept {
        IAccessible* acc;
        HWND h;
        std::string title;
    };
    std::deque<Kept> kept;
    // asked: requests for a client area's object that were sent, not posted
    long asked = 0, claimed = 0, calls = 0, stale_calls = 0;
    std::string wrong;

    static bool Shown(HWND h) { return IsWindow(h) && IsWindowVisible(h); }

    // Any call on any child id; never a press that would end the program
    // (the farewell dialog's buttons).
    void Call(std::mt19937& rng, const Kept& k) {
        LONG count = 0;
        const bool hidden = !Shown(k.h);
        const HRESULT counted = k.acc->get_accChildCount(&count);
        const LONG ids[] = {CHILDID_SELF, 1, count, count + 1, -1, LONG_MIN, LONG_MAX, static_cast<LONG>(rng())};
        LONG id = rng() % 3 ? static_cast<LONG>(rng() % (count + 2)) : ids[rng() % std::size(ids)];
        static const VARTYPE types[] = {VT_I4, VT_I4, VT_I4, VT_EMPTY, VT_I2, VT_UI4, VT_BOOL, VT_ERROR};
        VARIANT child = Variant(types[rng() % std::size(types)], id);
        if (child.vt == VT_I2) child.iVal = static_cast<SHORT>(id);
        VARIANT out;
        VariantInit(&out);
        BSTR text = nullptr;
        IDispatch* dispatch = nullptr;
        long x = 0, y = 0, w = 0, h = 0;
        HRESULT hr = S_OK;
        switch (rng() % 10) {
            case 0: hr = k.acc->get_accName(child, &text); break;
            case 1: hr = k.acc->get_accRole(child, &out); break;
            case 2: hr = k.acc->get_accState(child, &out); break;
            case 3: hr = k.acc->accLocation(&x, &y, &w, &h, child); break;
            case 4: hr = k.acc->accNavigate(static_cast<long>(rng() % 10), child, &out); break;
            case 5: hr = k.acc->accHitTest(static_cast<long>(rng() % 1200) - 100, static_cast<long>(rng() % 900) - 100, &out); break;
            case 6: hr = k.acc->get_accChild(child, &dispatch); break;
            case 7: hr = rng() % 2 ? k.acc->get_accFocus(&out) : k.acc->get_accParent(&dispatch); break;
            case 8: hr = k.acc->get_accDefaultAction(child, &text); break;
            default: {
                const bool real = child.vt == VT_I4 && id >= 1 && id <= count;
                if (real && (k.title == "      " || FAILED(counted))) break;
                hr = k.acc->accDoDefaultAction(child);
                break;
            }
        }
        ++calls;
        SysFreeString(text);
        VariantClear(&out);
        if (dispatch) dispatch->Release();
        // The window may show again meanwhile: only one that stayed hidden
        // throughout, twice over, is a fault.
        if (hidden && !Shown(k.h)) {
            ++stale_calls;
            if (SUCCEEDED(hr)) {
                LONG again = -1;
                if (SUCCEEDED(k.acc->get_accChildCount(&again)) && !Shown(k.h) && wrong.empty()) {
                    char line[160];
                    std::snprintf(line, sizeof line, "the object of hidden \"%s\" answers (0x%lx, then %ld children)",
                                  k.title.c_str(), static_cast<unsigned long>(hr), again);
                    wrong = line;
                }
            }
        }
    }

    // What the client does with the answer to WM_GETOBJECT.
    void Answer(std::mt19937& rng, HWND h, const std::string& title, WPARAM wp, LRESULT r) {
        if (r <= 0 || rng() % 4 == 0) return;  // never claimed
        IAccessible* acc = nullptr;
        const WPARAM as = rng() % 8 ? wp : static_cast<WPARAM>(rng());
        if (FAILED(ObjectFromLresult(r, __uuidof(IAccessible), as, reinterpret_cast<void**>(&acc))) || !acc) return;
        ++claimed;
        if (rng() % 16 == 0) {  // claimed twice: the second finds nothing
            IAccessible* twice = nullptr;
            if (SUCCEEDED(ObjectFromLresult(r, __uuidof(IAccessible), as, reinterpret_cast<void**>(&twice))) && twice)
                twice->Release();
        }
        Kept k{acc, h, title};
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) Call(rng, k);
        if (rng() % 2) {
            acc->Release();
            return;
        }
        kept.push_back(k);
        if (kept.size() > 24) {
            kept.front().acc->Release();
            kept.pop_front();
        }
    }

    void Revisit(std::mt19937& rng) {
        if (!kept.empty()) Call(rng, kept[rng() % kept.size()]);
    }

    // Half let go; the rest die with this process, as a client that crashes.
    void Drop() {
        for (size_t i = 0; i < kept.size(); i += 2) kept[i].acc->Release();
        kept.clear();
    }
};

struct Storm {
    std::mt19937 rng;
    UINT taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    // Half a megabyte: from a megabyte on, Wine keeps about four times the
    // text of every such message in the receiving process (its own
    // explorer.exe alike, whatever the window procedure does), and a long
    // storm would measure Wine's memory instead of the program's.
    std::string huge = std::string(1 << 19, 'W');
    std::vector<char> buffer = std::vector<char>(1 << 16);
    RECT rect{};
    long sent = 0, posted = 0;
    Reader reader;

    explicit Storm(unsigned seed) : rng(seed) {}

    template <typename T>
    T Pick(std::initializer_list<T> from) {
        return from.begin()[rng() % from.size()];
    }

    // The last messages, told on a failure.
    std::deque<std::string> recent;

    // The answer when sent and answered in time, else -1.
    LRESULT Deliver(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool may_post, UINT wait_ms = 20) {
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
            return -1;
        }
        recent.back().replace(0, 4, "send");
        // A message that opens a dialog returns when it closes: no waiting.
        DWORD_PTR r = 0;
        const bool answered = SendMessageTimeoutA(h, msg, wp, lp, SMTO_NORMAL, wait_ms, &r) != 0;
        ++sent;
        return answered ? static_cast<LRESULT>(r) : -1;
    }

    void One(const Win& w) {
        const bool farewell = w.title == "      ";
        // Closing the main window (Form8, made first) or the application's
        // ends the program, as it should.
        const bool ends = w.app || w.title == "Form8";
        switch (rng() % 14) {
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
            case 11: {
                // An accessible object asked for: the client area's, the
                // frame's, other ids of the system's, any number, an
                // application's own small ones; the wParam of flags or none.
                static const LONG system[] = {OBJID_WINDOW,  OBJID_SYSMENU, OBJID_TITLEBAR, OBJID_MENU,
                                              OBJID_VSCROLL, OBJID_CARET,   OBJID_CURSOR,   OBJID_ALERT,
                                              OBJID_NATIVEOM, OBJID_QUERYCLASSNAMEIDX, -25};
                LONG id = rng() % 5 < 2   ? OBJID_CLIENT
                          : rng() % 3     ? system[rng() % std::size(system)]
                          : rng() % 2     ? static_cast<LONG>(rng())
                                          : static_cast<LONG>(1 + rng() % 64);
                WPARAM flags = Pick<WPARAM>({0, 0, 1, 0x80000000u, rng()});
                const bool claim = id == OBJID_CLIENT && rng() % 4;
                // A claim waits for the answer; the first request loads the
                // program's libraries, which takes a while.
                const long before = sent;
                LRESULT r = Deliver(w.h, WM_GETOBJECT, flags, static_cast<LPARAM>(id), !claim, claim ? 2000 : 20);
                if (id == OBJID_CLIENT && !w.app) reader.asked += sent - before;
                if (claim) reader.Answer(rng, w.h, w.title, flags, r);
                break;
            }
            case 12:
                reader.Revisit(rng);
                break;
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
            std::string wrong = s.reader.wrong.empty() ? Check() : s.reader.wrong;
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
    s.reader.Drop();
    std::string wrong = s.reader.wrong.empty() ? Check() : s.reader.wrong;
    if (!wrong.empty()) {
        std::printf("FAIL at the end (seed %u): %s\n", seed, wrong.c_str());
        return 1;
    }
    std::printf("%ld sent, %ld posted; at most %d dialogs shown at once, %d of them error boxes; "
                "%ld objects asked for, %ld claimed, %ld calls on them (%ld while their window was hidden)\n",
                s.sent, s.posted, deepest, most_errors, s.reader.asked, s.reader.claimed, s.reader.calls,
                s.reader.stale_calls);
    return 0;
}

int Calm() {
    std::string left;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        const Win* top = nullptr;
        std::vector<Win> all = Windows();
        left.clear();
        for (const Win& w : all)
            if (!w.app && IsWindowVisible(w.h)) {
                if (!top) top = &w;
                char line[200];
                RECT r{};
                GetClientRect(w.h, &r);
                std::snprintf(line, sizeof line, " \"%s\" (now \"%.40s\", %ld x %ld, %s)", w.title.c_str(),
                              Title(w.h).c_str(), r.right, r.bottom, IsWindowEnabled(w.h) ? "enabled" : "disabled");
                left += line;
            }
        if (!top) return 0;
        // The window system's close, as the title bar's box or Alt+F4 give it.
        PostMessageA(top->h, WM_CLOSE, 0, 0);
        Sleep(100);
        Answers(5000);
    }
    std::printf("FAIL: dialogs still shown:%s\n", left.c_str());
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

// The session's global atoms in use: under Wine each answer to WM_GETOBJECT
// is one until its client claims it, and the table is small (16,384) and
// shared by every program on the desktop.
long AtomsInUse() {
    long used = 0;
    char name[256];
    for (UINT atom = 0xC000; atom <= 0xFFFF; ++atom)
        used += GlobalGetAtomNameA(static_cast<ATOM>(atom), name, sizeof name) > 0;
    return used;
}

// N requests for the objects of the program's windows from a client that
// claims half of the answers, never lets go, and dies so.
int Careless(long n) {
    std::vector<HWND> forms;
    for (const Win& w : Windows())
        if (!w.app) forms.push_back(w.h);
    if (forms.empty()) return 1;
    for (long i = 0; i < n; ++i) {
        HWND h = forms[i % forms.size()];
        DWORD_PTR r = 0;
        if (i % 2) {
            SendMessageTimeoutA(h, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT), SMTO_NORMAL, 2000, &r);
            continue;
        }
        IAccessible* acc = nullptr;
        AccessibleObjectFromWindow(h, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&acc));
    }
    std::printf("%ld\n", n);
    std::fflush(stdout);
    ExitProcess(0);
}

int Atoms() {
    std::printf("%ld\n", AtomsInUse());
    return 0;
}

// Requests for the client area's object posted, N to each window: no one
// can take the answer to a posted message, so none may be made. Prints how
// many answers were left waiting for a claim.
int Posted(long n) {
    const long before = AtomsInUse();
    for (const Win& w : Windows())
        for (long i = 0; i < n; ++i) PostMessageA(w.h, WM_GETOBJECT, i % 2, static_cast<LPARAM>(OBJID_CLIENT));
    // A sent message is handled before the posted ones: time for those.
    if (!Answers(5000)) return 1;
    Sleep(1000);
    std::printf("%ld\n", AtomsInUse() - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (!FindProgram()) {
        std::printf("FAIL: no program running\n");
        return 1;
    }
    if (cmd == "storm" && argc == 4) {
        // A single-threaded apartment, as a screen reader's: calls on the
        // program's objects wait for its thread to answer.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const int rc = RunStorm(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)), std::strtol(argv[3], nullptr, 0));
        std::fflush(stdout);
        return rc;
    }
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
    if (cmd == "atoms" && argc == 2) return Atoms();
    if (cmd == "posted" && argc == 3) return Posted(std::strtol(argv[2], nullptr, 0));
    if (cmd == "careless" && argc == 3) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return Careless(std::strtol(argv[2], nullptr, 0));
    }
    std::fprintf(stderr, "usage: hostile storm SEED COUNT | check | calm | cycles N K | capture | dpi | gdi | atoms | posted N | careless N\n");
    return 2;
}
