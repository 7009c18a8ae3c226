// A screen reader's view of the program, in a process of its own: finds one
// of its windows by caption, lists what MSAA tells of it, tries the calls a
// careless client makes, and may press a button by name through its default
// action. Prints one line per object for the test to read (UTF-8):
//
//   msaa_client box|error|farewell [press NAME]
//   msaa_client events N
//   msaa_client walk                  every object of every shown window
//   msaa_client walk-for MS           walks again and again while windows
//                                     show, until none has for MS ms
//
//   window children=N role=R state=0xS at=X,Y,W,H name=...
//   child I role=R state=0xS at=X,Y,W,H action=... name=...
//   focus=I
//   bad child=0x...  bad type=0x...  (the answers to an id out of range and a
//                                      VARIANT of the wrong type)
//   pressed=0x... in T ms             (the call's answer and how long it took)
//   hidden                            (the window went within 10 s)
//   stale=0x...                       (a call on the object kept after that)
//
// With "events" it prints "ready", then the events the program's windows
// send, "event E object O child C name=..." (the window's caption), until
// N dialogs have ended or 30 s have passed.
#include <windows.h>
#include <oleacc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const wchar_t* CaptionOf(const char* which) {
    if (!std::strcmp(which, "box")) return L"Trezvanik sovi\u00e9tique !";
    if (!std::strcmp(which, "error")) return L"trezvanik";
    if (!std::strcmp(which, "farewell")) return L"      ";
    return nullptr;
}

struct Search {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK Visit(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    wchar_t cls[64] = {}, text[128] = {};
    GetClassNameW(h, cls, 64);
    GetWindowTextW(h, text, 128);
    if (IsWindowVisible(h) && !wcscmp(cls, L"TrezvanikForm") && !wcscmp(text, s->caption)) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

HWND FindShown(const wchar_t* caption) {
    for (int i = 0; i < 200; ++i) {
        Search s{caption, nullptr};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(50);
    }
    return nullptr;
}

std::string Utf8(BSTR b) {
    if (!b) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, b, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, b, -1, out.data(), n, nullptr, nullptr);
    SysFreeString(b);
    return out;
}

VARIANT Id(long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// One object's line: its role, state, place, default action and name.
std::string Describe(IAccessible* acc, long id) {
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    acc->get_accRole(Id(id), &role);
    acc->get_accState(Id(id), &state);
    long x = 0, y = 0, w = 0, h = 0;
    acc->accLocation(&x, &y, &w, &h, Id(id));
    BSTR name = nullptr, action = nullptr;
    acc->get_accName(Id(id), &name);
    acc->get_accDefaultAction(Id(id), &action);
    char line[256];
    std::snprintf(line, sizeof line, "role=%ld state=0x%lx at=%ld,%ld,%ld,%ld", role.vt == VT_I4 ? role.lVal : -1,
                  state.vt == VT_I4 ? static_cast<unsigned long>(state.lVal) : 0ul, x, y, w, h);
    std::string out = line;
    if (id != CHILDID_SELF) out += " action=" + Utf8(action);
    return out + " name=" + Utf8(name);
}

int g_ends_left = 0;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND h, LONG object, LONG child, DWORD, DWORD) {
    wchar_t cls[64] = {};
    if (!h || !GetClassNameW(h, cls, 64) || wcscmp(cls, L"TrezvanikForm") || object != OBJID_CLIENT) return;
    wchar_t text[128] = {};
    GetWindowTextW(h, text, 128);
    BSTR name = SysAllocString(text);
    std::printf("event 0x%lx object %ld child %ld name=%s\n", static_cast<unsigned long>(event), object, child,
                Utf8(name).c_str());
    std::fflush(stdout);
    if (event == EVENT_SYSTEM_DIALOGEND) --g_ends_left;
}

// Listens as a screen reader does, out of the program's process.
int Listen(int dialog_ends) {
    g_ends_left = dialog_ends;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::printf("no hook\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const DWORD end = GetTickCount() + 30000;
    for (DWORD now = GetTickCount(); now < end && g_ends_left > 0; now = GetTickCount()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    UnhookWinEvent(hook);
    return 0;
}

BOOL CALLBACK VisitAll(HWND h, LPARAM lp) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (IsWindowVisible(h) && !wcscmp(cls, L"TrezvanikForm")) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

// What an object that went away mid-walk may answer: the program's own
// E_FAIL for a window no longer shown; COM's for an object the program cut
// off (CoDisconnectObject: Wine says RPC_S_UNKNOWN_IF once the object is
// released too) or a process that ended; the system's for a window
// destroyed before it was asked.
bool GoneAnswer(HRESULT hr) {
    switch (hr) {
        case E_FAIL:
        case CO_E_OBJNOTCONNECTED:
        case RPC_E_DISCONNECTED:
        case RPC_E_SERVER_DIED:
        case RPC_E_SERVER_DIED_DNE:
        case HRESULT_FROM_WIN32(RPC_S_UNKNOWN_IF):
        case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):
        case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):
        case HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE):
            return true;
        default:
            return false;
    }
}

bool Listed(HWND h) { return IsWindow(h) && IsWindowVisible(h); }

std::string TextOf(HWND h) {
    wchar_t text[128] = {};
    GetWindowTextW(h, text, 128);
    return Utf8(SysAllocString(text));
}

struct Tally {
    int windows = 0, objects = 0, gone = 0, problems = 0;
    std::map<unsigned long, int> gone_by;  // answer -> times
};

// One window's walk: its object, AccessibleChildren, every property and
// method of it and of each child. An answer is S_OK, S_FALSE or, for what
// MSAA lets a server leave out, DISP_E_MEMBERNOTFOUND, and right. A failure
// or a wrong answer is clean only when the window is no longer listed once
// the call is back (the walk of it then ends, as a reader's would); for a
// window still listed it is a problem.
void WalkWindow(HWND window, Tally& t) {
    // False once the window has gone: stop asking it.
    auto answer = [&](HRESULT hr, bool right, const char* what, long id) {
        if ((hr == S_OK || hr == S_FALSE || hr == DISP_E_MEMBERNOTFOUND) && right) return true;
        if (!Listed(window) && (SUCCEEDED(hr) || GoneAnswer(hr))) {
            ++t.gone;
            ++t.gone_by[static_cast<unsigned long>(hr)];
            return false;
        }
        std::printf("problem: %s of %ld in \"%s\": 0x%lx%s\n", what, id, TextOf(window).c_str(),
                    static_cast<unsigned long>(hr), right ? "" : " (wrong)");
        ++t.problems;
        return true;
    };
    IAccessible* acc = nullptr;
    HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&acc));
    if (!answer(hr, acc != nullptr, "AccessibleObjectFromWindow", 0) || !acc) {
        if (acc) acc->Release();
        return;
    }
    ++t.windows;
    long count = 0;
    std::vector<VARIANT> kids;
    auto walk = [&] {
        // Each call before its answer is judged: arguments have no order.
        hr = acc->get_accChildCount(&count);
        if (!answer(hr, count >= 0, "accChildCount", 0)) return;
        kids.resize(count > 0 ? count : 0);
        long got = 0;
        if (count > 0) {
            hr = AccessibleChildren(acc, 0, count, kids.data(), &got);
            if (!answer(hr, got == count, "AccessibleChildren", 0)) return;
        }
        IDispatch* parent = nullptr;
        hr = acc->get_accParent(&parent);
        if (parent) parent->Release();
        if (!answer(hr, parent != nullptr, "accParent", 0)) return;
        for (long id = 0; id <= count; ++id) {
            ++t.objects;
            BSTR text = nullptr;
            bool on = answer(acc->get_accName(Id(id), &text), true, "accName", id);
            Utf8(text);
            using Getter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
            const std::pair<Getter, const char*> texts[] = {
                {&IAccessible::get_accValue, "accValue"},
                {&IAccessible::get_accDescription, "accDescription"},
                {&IAccessible::get_accHelp, "accHelp"},
                {&IAccessible::get_accKeyboardShortcut, "accKeyboardShortcut"}};
            for (const auto& [get, what] : texts) {
                if (!on) return;
                on = answer((acc->*get)(Id(id), &text), true, what, id);
                Utf8(text);
            }
            if (!on) return;
            VARIANT role;
            VariantInit(&role);
            hr = acc->get_accRole(Id(id), &role);
            const long r = role.vt == VT_I4 ? role.lVal : -1;
            VariantClear(&role);
            // The window is a dialog or an alert; its children text, pictures
            // and buttons, and only a button has an action.
            const bool role_right = id == 0 ? r == ROLE_SYSTEM_DIALOG || r == ROLE_SYSTEM_ALERT
                                            : r == ROLE_SYSTEM_STATICTEXT || r == ROLE_SYSTEM_GRAPHIC ||
                                                  r == ROLE_SYSTEM_PUSHBUTTON;
            if (!answer(hr, role_right, "accRole", id)) return;
            hr = acc->get_accDefaultAction(Id(id), &text);
            const bool has_action = text != nullptr;
            Utf8(text);
            if (!answer(hr, has_action == (r == ROLE_SYSTEM_PUSHBUTTON), "accDefaultAction", id)) return;
            VARIANT v;
            VariantInit(&v);
            hr = acc->get_accState(Id(id), &v);
            on = answer(hr, v.vt == VT_I4, "accState", id);
            VariantClear(&v);
            if (!on) return;
            IDispatch* child = nullptr;
            hr = acc->get_accChild(Id(id), &child);
            if (child) child->Release();
            // Simple elements have no object of their own: S_FALSE.
            if (!answer(hr, id == 0 ? child != nullptr : hr == S_FALSE, "accChild", id)) return;
            long x = 0, y = 0, w = 0, h = 0;
            hr = acc->accLocation(&x, &y, &w, &h, Id(id));
            if (!answer(hr, w >= 0 && h >= 0, "accLocation", id)) return;
            if (w > 0 && h > 0) {
                hr = acc->accHitTest(x + w / 2, y + h / 2, &v);
                const bool in_range = hr != S_OK || (v.vt == VT_I4 && v.lVal >= 0 && v.lVal <= count);
                VariantClear(&v);
                if (!answer(hr, in_range, "accHitTest", id)) return;
            }
            for (long dir : {NAVDIR_UP, NAVDIR_DOWN, NAVDIR_LEFT, NAVDIR_RIGHT, NAVDIR_NEXT, NAVDIR_PREVIOUS,
                             NAVDIR_FIRSTCHILD, NAVDIR_LASTCHILD}) {
                hr = acc->accNavigate(dir, Id(id), &v);
                // A simple element has no children to go into.
                const bool into_simple = id > 0 && (dir == NAVDIR_FIRSTCHILD || dir == NAVDIR_LASTCHILD);
                if (into_simple && hr == E_INVALIDARG) hr = S_FALSE;
                const bool to_next = dir == NAVDIR_NEXT && id > 0 && id < count;
                const bool right = !to_next || (hr == S_OK && v.vt == VT_I4 && v.lVal == id + 1);
                VariantClear(&v);
                if (!answer(hr, right, dir == NAVDIR_NEXT ? "NAVDIR_NEXT" : "accNavigate", id)) return;
            }
        }
        VARIANT focus;
        VariantInit(&focus);
        hr = acc->get_accFocus(&focus);
        const bool focus_right = hr != S_OK || (focus.vt == VT_I4 && focus.lVal >= 0 && focus.lVal <= count);
        VariantClear(&focus);
        if (!answer(hr, focus_right, "accFocus", 0)) return;
        VARIANT sel;
        VariantInit(&sel);
        answer(acc->get_accSelection(&sel), true, "accSelection", 0);
        VariantClear(&sel);
    };
    walk();
    for (VARIANT& k : kids) VariantClear(&k);
    acc->Release();
}

// Walks every shown window once (`linger` 0), or again and again while
// windows show and until none has shown for `linger` ms (at most a minute):
// through a box's roll, its hiding, the program's end. Prints a line per
// walk that found windows ("walk FROM-TO ms seen=" and each window's caption
// and client height, "|" between them, ";" between windows), the problems
// as they come, then the totals; when walking again and again, "ready" first.
int Walk(DWORD linger) {
    const DWORD start = GetTickCount();
    DWORD last_seen = start;
    int walks = 0, empty = 0;
    Tally t;
    if (linger) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    for (;;) {
        std::vector<HWND> windows;
        EnumWindows(VisitAll, reinterpret_cast<LPARAM>(&windows));
        ++walks;
        const DWORD now = GetTickCount();
        if (windows.empty()) {
            ++empty;
            if (!linger || (t.windows && now - last_seen >= linger) || now - start >= 60000) break;
            // Nothing to ask: a reader waits for the next window.
            Sleep(10);
            continue;
        }
        last_seen = now;
        std::string seen;
        for (HWND window : windows) {
            RECT r{};
            GetClientRect(window, &r);
            seen += (seen.empty() ? "" : ";") + TextOf(window) + "|" + std::to_string(r.bottom - r.top);
        }
        for (HWND window : windows) WalkWindow(window, t);
        std::printf("walk %lu-%lu ms seen=%s\n", static_cast<unsigned long>(now - start),
                    static_cast<unsigned long>(GetTickCount() - start), seen.c_str());
        std::fflush(stdout);
        if (!linger || GetTickCount() - start >= 60000) break;
    }
    std::string kinds;
    for (const auto& [hr, n] : t.gone_by) {
        char one[32];
        std::snprintf(one, sizeof one, "%s0x%lx:%d", kinds.empty() ? "" : ",", hr, n);
        kinds += one;
    }
    std::printf("walked walks=%d empty=%d windows=%d objects=%d gone=%d problems=%d gone_by=%s\n", walks, empty,
                t.windows, t.objects, t.gone, t.problems, kinds.empty() ? "-" : kinds.c_str());
    return t.problems ? 1 : 0;
}

int Run(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "events")) return Listen(std::atoi(argv[2]));
    if (argc == 2 && !std::strcmp(argv[1], "walk")) return Walk(0);
    if (argc == 3 && !std::strcmp(argv[1], "walk-for")) return Walk(static_cast<DWORD>(std::atol(argv[2])));
    const wchar_t* caption = argc >= 2 ? CaptionOf(argv[1]) : nullptr;
    const char* press = argc == 4 && !std::strcmp(argv[2], "press") ? argv[3] : nullptr;
    if (!caption || (argc != 2 && !press)) {
        std::fprintf(stderr, "usage: msaa_client box|error|farewell [press NAME]\n");
        return 2;
    }
    HWND window = FindShown(caption);
    if (!window) {
        std::printf("no such window\n");
        return 1;
    }
    IAccessible* acc = nullptr;
    HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc) {
        std::printf("no object: 0x%lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    long count = 0;
    acc->get_accChildCount(&count);
    std::printf("window children=%ld %s\n", count, Describe(acc, CHILDID_SELF).c_str());

    std::vector<VARIANT> kids(count > 0 ? count : 0);
    long got = 0;
    if (count > 0) AccessibleChildren(acc, 0, count, kids.data(), &got);
    long target = -1;
    for (long i = 0; i < got; ++i) {
        if (kids[i].vt != VT_I4) {
            std::printf("child %ld not a simple element (vt %d)\n", i, kids[i].vt);
            VariantClear(&kids[i]);
            continue;
        }
        const long id = kids[i].lVal;
        std::string line = Describe(acc, id);
        std::printf("child %ld %s\n", id, line.c_str());
        if (press && line.size() >= std::strlen(press) && line.compare(line.size() - std::strlen(press), std::string::npos, press) == 0)
            target = id;
    }
    VARIANT focus;
    VariantInit(&focus);
    acc->get_accFocus(&focus);
    std::printf("focus=%ld\n", focus.vt == VT_I4 ? focus.lVal : -1);

    // What a careless client sends: an id past the last child, a string.
    BSTR junk = nullptr;
    std::printf("bad child=0x%lx", static_cast<unsigned long>(acc->get_accName(Id(count + 1), &junk)));
    Utf8(junk);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"1");
    std::printf(" bad type=0x%lx\n", static_cast<unsigned long>(acc->accDoDefaultAction(text)));
    VariantClear(&text);

    if (press) {
        if (target < 0) {
            std::printf("no child named %s\n", press);
            acc->Release();
            return 1;
        }
        auto t0 = std::chrono::steady_clock::now();
        hr = acc->accDoDefaultAction(Id(target));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::printf("pressed=0x%lx in %lld ms\n", static_cast<unsigned long>(hr), static_cast<long long>(ms));
        for (int i = 0; i < 200 && IsWindow(window) && IsWindowVisible(window); ++i) Sleep(50);
        if (IsWindow(window) && IsWindowVisible(window)) {
            std::printf("still shown\n");
        } else {
            std::printf("hidden\n");
            BSTR name = nullptr;
            std::printf("stale=0x%lx\n", static_cast<unsigned long>(acc->get_accName(Id(CHILDID_SELF), &name)));
            Utf8(name);
        }
    }
    acc->Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = Run(argc, argv);
    std::fflush(stdout);
    CoUninitialize();
    return rc;
}
