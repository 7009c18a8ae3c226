// A screen reader's view of the program, in a process of its own: finds one
// of its windows by caption, lists what MSAA tells of it, tries the calls a
// careless client makes, and may press a button by name through its default
// action. Prints one line per object for the test to read (UTF-8):
//
//   msaa_client box|error|farewell [press NAME]
//   msaa_client events N
//   msaa_client walk                  every object of every shown window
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

// Every shown window's object, and every property and method of it and of
// each of its children; an answer is S_OK or S_FALSE, or for what MSAA lets
// a server leave out, DISP_E_MEMBERNOTFOUND; never a failure for an object
// that is listed. Prints the problems, then "walked windows=W objects=O".
int Walk() {
    std::vector<HWND> windows;
    EnumWindows(VisitAll, reinterpret_cast<LPARAM>(&windows));
    int objects = 0, problems = 0;
    auto expect = [&problems](HRESULT hr, const char* what, long id) {
        if (hr == S_OK || hr == S_FALSE || hr == DISP_E_MEMBERNOTFOUND) return;
        std::printf("problem: %s of %ld: 0x%lx\n", what, id, static_cast<unsigned long>(hr));
        ++problems;
    };
    for (HWND window : windows) {
        IAccessible* acc = nullptr;
        HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&acc));
        expect(hr, "AccessibleObjectFromWindow", 0);
        if (FAILED(hr) || !acc) continue;
        long count = 0;
        expect(acc->get_accChildCount(&count), "accChildCount", 0);
        std::vector<VARIANT> kids(count > 0 ? count : 0);
        long got = 0;
        if (count > 0) expect(AccessibleChildren(acc, 0, count, kids.data(), &got), "AccessibleChildren", 0);
        if (got != count) {
            std::printf("problem: %ld children listed of %ld\n", got, count);
            ++problems;
        }
        IDispatch* parent = nullptr;
        expect(acc->get_accParent(&parent), "accParent", 0);
        if (parent) parent->Release();
        for (long id = 0; id <= count; ++id) {
            ++objects;
            BSTR text = nullptr;
            expect(acc->get_accName(Id(id), &text), "accName", id);
            Utf8(text);
            expect(acc->get_accValue(Id(id), &text), "accValue", id);
            Utf8(text);
            expect(acc->get_accDescription(Id(id), &text), "accDescription", id);
            Utf8(text);
            expect(acc->get_accHelp(Id(id), &text), "accHelp", id);
            Utf8(text);
            expect(acc->get_accKeyboardShortcut(Id(id), &text), "accKeyboardShortcut", id);
            Utf8(text);
            expect(acc->get_accDefaultAction(Id(id), &text), "accDefaultAction", id);
            Utf8(text);
            VARIANT v;
            VariantInit(&v);
            expect(acc->get_accRole(Id(id), &v), "accRole", id);
            VariantClear(&v);
            expect(acc->get_accState(Id(id), &v), "accState", id);
            VariantClear(&v);
            IDispatch* child = nullptr;
            hr = acc->get_accChild(Id(id), &child);
            if (child) child->Release();
            // Simple elements have no object of their own: S_FALSE.
            if (id > 0 && hr != S_FALSE) expect(E_FAIL, "accChild", id);
            long x = 0, y = 0, w = 0, h = 0;
            expect(acc->accLocation(&x, &y, &w, &h, Id(id)), "accLocation", id);
            if (w > 0 && h > 0) {
                expect(acc->accHitTest(x + w / 2, y + h / 2, &v), "accHitTest", id);
                VariantClear(&v);
            }
            for (long dir : {NAVDIR_UP, NAVDIR_DOWN, NAVDIR_LEFT, NAVDIR_RIGHT, NAVDIR_NEXT, NAVDIR_PREVIOUS,
                             NAVDIR_FIRSTCHILD, NAVDIR_LASTCHILD}) {
                hr = acc->accNavigate(dir, Id(id), &v);
                // A simple element has no children to go into.
                const bool into_simple = id > 0 && (dir == NAVDIR_FIRSTCHILD || dir == NAVDIR_LASTCHILD);
                if (!(into_simple && hr == E_INVALIDARG)) expect(hr, "accNavigate", id);
                const bool to_next = dir == NAVDIR_NEXT && id > 0 && id < count;
                if (to_next && !(hr == S_OK && v.vt == VT_I4 && v.lVal == id + 1)) expect(E_FAIL, "NAVDIR_NEXT", id);
                VariantClear(&v);
            }
        }
        VARIANT focus;
        VariantInit(&focus);
        expect(acc->get_accFocus(&focus), "accFocus", 0);
        VariantClear(&focus);
        VARIANT sel;
        VariantInit(&sel);
        expect(acc->get_accSelection(&sel), "accSelection", 0);
        VariantClear(&sel);
        for (VARIANT& k : kids) VariantClear(&k);
        acc->Release();
    }
    std::printf("walked windows=%zu objects=%d problems=%d\n", windows.size(), objects, problems);
    return problems ? 1 : 0;
}

int Run(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "events")) return Listen(std::atoi(argv[2]));
    if (argc == 2 && !std::strcmp(argv[1], "walk")) return Walk();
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
