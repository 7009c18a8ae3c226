// Windows, their messages and painting through the real Windows API (ANSI
// entry points: the program's texts are Windows-1252).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "platform/win32/win32_accessible.h"
#include "platform/win32/win32_foreground_regain.h"
#include "platform/win32/win32_native.h"

#include "platform/win32/win32_gdi_count.h"
#include "platform/win32/win32_screen.h"
#include "platform/win32/win32_shell_icons.h"

namespace trez::win32::native {

namespace {

constexpr char kFormClass[] = "TrezvanikForm";
constexpr char kAppClass[] = "TrezvanikApplication";

struct Window {
    std::uint32_t core = 0;
    Frame frame = Frame::Sizeable;
    DWORD style = 0, ex_style = 0;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    bool empty = false;  // client area of no size: nothing shows
};

Events* g_events = nullptr;
HINSTANCE g_instance = nullptr;
HWND g_app = nullptr;
HICON g_app_icon = nullptr;
UINT g_taskbar_created = 0;
std::map<HWND, std::unique_ptr<Window>> g_windows;
std::vector<HWND> g_shown;  // visible windows, the latest shown last
ForegroundRegain g_regain;  // while a restarted shell docks our icons

std::string LastErrorText() {
    DWORD code = GetLastError();
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

Window* Find(HWND h) {
    auto it = g_windows.find(h);
    return it == g_windows.end() ? nullptr : it->second.get();
}

RECT OuterRect(const Window& w, int x, int y, int width, int height) {
    RECT r{x, y, x + width, y + height};
    AdjustWindowRectEx(&r, w.style, FALSE, w.ex_style);
    return r;
}

// A client area of no size shows nothing at all, frame included, while the
// window still counts as shown.
void ApplyEmptiness(HWND h, Window& w, bool empty) {
    if (empty == w.empty) return;
    w.empty = empty;
    GiveRegion(h, empty ? Held(CreateRectRgn(0, 0, 0, 0)) : nullptr, TRUE);
}

// When the active window goes, the system activates its owner, the hidden
// application window; the program expects the window it left to get the
// keyboard back, as the original platform gives it.
void ForegroundTop() {
    for (auto it = g_shown.rbegin(); it != g_shown.rend(); ++it)
        if (IsWindowEnabled(*it)) {
            SetForegroundWindow(*it);
            SetActiveWindow(*it);
            return;
        }
}

void ActivateTop() {
    HWND active = GetActiveWindow();
    if (active && active != g_app && IsWindowVisible(active)) return;
    ForegroundTop();
}

void AddAllAgain() {
    g_regain.Start(g_app, g_shown);
    AddAllIconsAgain();
}

void Regain() {
    if (g_regain.Look(g_app)) ForegroundTop();
}

void Forward(Window& w, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_events) g_events->Message(w.core, msg, static_cast<std::uint32_t>(wp), static_cast<std::int32_t>(lp));
}

// Log-off and shut-down reach every top-level window of the process; the
// first to hear of it ends the program.
bool SessionMessage(UINT msg, WPARAM wp, LRESULT& result) {
    if (msg == WM_QUERYENDSESSION) {
        result = TRUE;  // nothing to save, nothing to ask
        return true;
    }
    if (msg != WM_ENDSESSION) return false;
    result = 0;
    static bool ending = false;
    if (wp && g_events && !ending) {
        ending = true;
        int code = g_events->SessionEnding();
        Stop();
        ExitProcess(static_cast<UINT>(code));
    }
    return true;
}

LRESULT CALLBACK FormProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    if (LRESULT r = 0; SessionMessage(msg, wp, r)) return r;
    auto* w = reinterpret_cast<Window*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!w) return DefWindowProcA(h, msg, wp, lp);
    if (IsIconCallback(h, msg)) {
        // The whole lParam: the program compares all 32 bits.
        Forward(*w, msg, wp, lp);
        return 0;
    }
    // Input for a window the user cannot reach (hidden, or disabled under a
    // dialog) is nobody's; any process can post it, and the system's default
    // would still act on it (Alt+F4 closes even a hidden window).
    const bool input = (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
    if (input && !(IsWindowVisible(h) && IsWindowEnabled(h))) return 0;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            if (!w->pixels.empty()) {
                BITMAPINFO bi{};
                bi.bmiHeader.biSize = sizeof bi.bmiHeader;
                bi.bmiHeader.biWidth = w->width;
                bi.bmiHeader.biHeight = -w->height;
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 32;
                bi.bmiHeader.biCompression = BI_RGB;
                SetDIBitsToDevice(dc, 0, 0, w->width, w->height, 0, 0, 0, w->height, w->pixels.data(), &bi,
                                  DIB_RGB_COLORS);
            }
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // every pixel is ours
        case WM_LBUTTONDOWN:
            // Only here for a shown dialog that takes input (above): a capture
            // taken for a press posted to a hidden icon window would swallow
            // the user's next click.
            SetCapture(h);
            Forward(*w, msg, 0, lp);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == h) ReleaseCapture();
            Forward(*w, msg, 0, lp);
            return 0;
        case WM_MOUSEMOVE:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            Forward(*w, msg, 0, lp);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // A held key repeats its press: one click per press, as on X11.
            if (msg == WM_KEYDOWN && (lp & (1L << 30))) return 0;
            if (wp == VK_SPACE || wp == VK_RETURN || wp == VK_ESCAPE) Forward(*w, msg, wp, 0);
            return 0;
        case WM_CLOSE:
            // The program decides; the system's default would destroy the window.
            Forward(*w, msg, 0, 0);
            return 0;
        case WM_GETOBJECT: {
            std::intptr_t result = 0;
            if (AnswerGetObject(reinterpret_cast<Handle>(h), w->core, wp, lp, result)) return result;
            return DefWindowProcA(h, msg, wp, lp);
        }
        case WM_DPICHANGED:
            KeepClientAcrossDpiChange(reinterpret_cast<Handle>(h), wp, lp);
            return 0;
        case WM_EXITSIZEMOVE: {
            // The user moved the window: later showings open where it was left.
            POINT p{0, 0};
            ClientToScreen(h, &p);
            Forward(*w, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
            return 0;
        }
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

LRESULT CALLBACK AppProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == g_taskbar_created && g_taskbar_created != 0) {
        // Explorer restarted with an empty notification area.
        AddAllAgain();
        return 0;
    }
    if (LRESULT r = 0; SessionMessage(msg, wp, r)) return r;
    switch (msg) {
        case WM_CLOSE:
            if (g_events) g_events->AppCloseRequested();
            return 0;
        case WM_ACTIVATEAPP:
            // Looked at once the other process's activation is complete.
            if (!wp && g_regain.Watching()) PostMessageA(h, kRegain, 0, 0);
            return DefWindowProcA(h, msg, wp, lp);
        case kRegain:
            Regain();
            return 0;
        case WM_TIMER:
            if (wp != kRegainTimer) return DefWindowProcA(h, msg, wp, lp);
            Regain();
            return 0;
        case WM_SYSCOLORCHANGE:
        case WM_SETTINGCHANGE:
            // Broadcast to every top-level window; the application window
            // hears it once for all of ours.
            if (g_events) g_events->ColorsChanged();
            return DefWindowProcA(h, msg, wp, lp);
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(h, msg, wp, lp);
    }
}

}  // namespace

bool IsOurs(HWND window) { return Find(window) != nullptr; }

void Start(Events* events) {
    g_events = events;
    g_instance = GetModuleHandleA(nullptr);
    g_taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    WNDCLASSA form{};
    form.lpfnWndProc = FormProc;
    form.hInstance = g_instance;
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.lpszClassName = kFormClass;
    WNDCLASSA app = form;
    app.lpfnWndProc = AppProc;
    app.hIcon = LoadIconA(g_instance, "MAINICON");
    app.lpszClassName = kAppClass;
    if (!RegisterClassA(&form) || !RegisterClassA(&app)) throw SystemError(LastErrorText());
    // Sized to nothing in the screen's middle: it exists for its task-bar
    // entry and to own the other windows, which then have no entry of their own.
    g_app = CreateWindowExA(0, kAppClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr,
                            g_instance, nullptr);
    if (g_app) {
        // Nothing of it shows, not even a pixel where a window system draws
        // a window of no size as one.
        GiveRegion(g_app, Held(CreateRectRgn(0, 0, 0, 0)), FALSE);
    } else {
        std::string text = LastErrorText();
        UnregisterClassA(kFormClass, g_instance);
        UnregisterClassA(kAppClass, g_instance);
        throw SystemError(text);
    }
}

void Stop() {
    RemoveAllIcons();
    while (!g_windows.empty()) DestroyWin(reinterpret_cast<Handle>(g_windows.begin()->first));
    if (g_app) DestroyWindow(g_app);
    g_app = nullptr;
    DestroyHeldIcon(g_app_icon);
    g_app_icon = nullptr;
    UnregisterClassA(kFormClass, g_instance);
    UnregisterClassA(kAppClass, g_instance);
    StopAccessible();
    g_events = nullptr;
}

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A request for an object that was posted, not sent: no client can
        // take the answer, and an object handed out for it would wait for
        // its claim as long as the program runs.
        if (m.message == WM_GETOBJECT) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void Wait(int timeout_ms) {
    if (timeout_ms < 0) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    // Only input newer than the pump's look, which took all there was:
    // input Wine still counts as there while the About box changes size
    // would end every wait of its roll at once (five times the wake-ups).
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeout_ms), QS_ALLINPUT, 0);
}

std::uint64_t MonotonicMicroseconds() {
    static const std::uint64_t freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    auto n = static_cast<std::uint64_t>(c.QuadPart);
    return n / freq * 1000000u + n % freq * 1000000u / freq;
}

Handle CreateWin(const WindowSpec& spec) {
    auto w = std::make_unique<Window>();
    w->core = spec.core;
    w->frame = spec.frame;
    switch (spec.frame) {
        case Frame::Dialog:
            // A caption and the dialog frame; a system menu only with a close box.
            w->style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | (spec.close_box ? WS_SYSMENU : 0);
            w->ex_style = WS_EX_DLGMODALFRAME;
            break;
        case Frame::Borderless:
            w->style = WS_POPUP | WS_CLIPSIBLINGS;
            break;
        case Frame::Sizeable:
            w->style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS;
            break;
    }
    if (spec.topmost) w->ex_style |= WS_EX_TOPMOST;
    RECT r = OuterRect(*w, spec.x, spec.y, spec.width, spec.height);
    HWND h = CreateWindowExA(w->ex_style, kFormClass, spec.caption.c_str(), w->style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, g_app, nullptr, g_instance, w.get());
    if (!h) throw SystemError(LastErrorText());
    Window& ref = *w;
    g_windows[h] = std::move(w);
    ApplyEmptiness(h, ref, spec.width <= 0 || spec.height <= 0);
    return reinterpret_cast<Handle>(h);
}

void DestroyWin(Handle handle) {
    HWND h = reinterpret_cast<HWND>(handle);
    auto it = g_windows.find(h);
    if (it == g_windows.end()) return;
    RemoveIconsOf(h);
    std::erase(g_shown, h);
    ForgetAccessible(handle);
    SetWindowLongPtrA(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
    g_windows.erase(it);
}

void ShowWin(Handle handle, bool visible) {
    HWND h = reinterpret_cast<HWND>(handle);
    if (!Find(h)) return;
    std::erase(g_shown, h);
    if (visible) {
        g_shown.push_back(h);
        ShowWindow(h, SW_SHOW);
        SetForegroundWindow(h);
        UpdateWindow(h);
    } else {
        if (GetCapture() == h) ReleaseCapture();
        ShowWindow(h, SW_HIDE);
        ActivateTop();
    }
}

void PlaceWin(Handle handle, int x, int y, int width, int height) {
    HWND h = reinterpret_cast<HWND>(handle);
    Window* w = Find(h);
    if (!w) return;
    bool empty = width <= 0 || height <= 0;
    if (empty) ApplyEmptiness(h, *w, true);
    RECT r = OuterRect(*w, x, y, std::max(0, width), std::max(0, height));
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!empty) ApplyEmptiness(h, *w, false);
}

void SetCaption(Handle handle, std::string_view caption) {
    HWND h = reinterpret_cast<HWND>(handle);
    if (Find(h)) SetWindowTextA(h, std::string(caption).c_str());
}

void EnableWin(Handle handle, bool enabled) {
    HWND h = reinterpret_cast<HWND>(handle);
    if (!Find(h)) return;
    if (!enabled && GetCapture() == h) ReleaseCapture();
    EnableWindow(h, enabled ? TRUE : FALSE);
    if (enabled) ActivateTop();
}

void SetContents(Handle handle, Pixels px) {
    HWND h = reinterpret_cast<HWND>(handle);
    Window* w = Find(h);
    if (!w) return;
    w->width = px.width;
    w->height = px.height;
    w->pixels.assign(px.data, px.data + static_cast<size_t>(std::max(0, px.width)) * std::max(0, px.height));
    InvalidateRect(h, nullptr, FALSE);
    // Shown at once: a loop that animates does not wait for idle time.
    UpdateWindow(h);
}

void SetAppEntry(bool present, std::string_view title, Pixels icon) {
    if (!g_app) return;
    SetWindowTextA(g_app, std::string(title).c_str());
    if (!g_app_icon && (g_app_icon = MakeIcon(icon))) {
        SendMessageA(g_app, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_app_icon));
        SendMessageA(g_app, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_app_icon));
    }
    ShowWindow(g_app, present ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void StopBox(std::string_view title, std::string_view text) {
    MessageBoxA(nullptr, std::string(text).c_str(), std::string(title).c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

}  // namespace trez::win32::native
