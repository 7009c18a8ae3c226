#include "platform/x11/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/core/ticks.h"
#include "platform/x11/sni_tray.h"
#include "platform/x11/x11_internal.h"

namespace trez::x11 {

namespace {

// A window the window system is placing may report passing positions; those
// are not the user's drags.
constexpr std::int64_t kPlacementMs = 1000;

// _MOTIF_WM_HINTS, as five 32-bit items.
constexpr long kMwmFunctions = 1, kMwmDecorations = 2;
constexpr long kMwmFuncMove = 4, kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2, kMwmDecorTitle = 8, kMwmDecorMenu = 16;

bool IsStructureEvent(int type) {
    switch (type) {
        case ConfigureNotify:
        case ReparentNotify:
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
        case CirculateNotify:
        case GravityNotify: return true;
        default: return false;
    }
}

int OnXError(Display* d, XErrorEvent* e) {
    // The tray or another client's window may vanish between our look and our
    // request; those errors are expected and harmless.
    switch (e->error_code) {
        case BadWindow:
        case BadDrawable:
        case BadMatch:
        case BadPixmap:
            return 0;
        default: {
            char text[160] = {};
            XGetErrorText(d, e->error_code, text, sizeof text);
            std::fprintf(stderr, "trezvanik: X error ignored: %s (request %d)\n", text, e->request_code);
            return 0;
        }
    }
}

int OnXIOError(Display*) {
    std::fprintf(stderr, "trezvanik: the connection to the X display was lost\n");
    std::fflush(stderr);
    std::_Exit(1);
}

void SetCardinals(Display* d, Window w, Atom prop, Atom type, const long* data, int n) {
    XChangeProperty(d, w, prop, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), n);
}

bool WindowManagerRunning(Display* d, Atom wm_s0) { return XGetSelectionOwner(d, wm_s0) != None; }

}  // namespace

std::int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

X11Backend::Atoms::Atoms(Display* d, int screen) {
    const std::string wm_sn = "WM_S" + std::to_string(screen);
    const std::string tray_sn = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    // One round trip for all of them: start-up waits on the server for little else.
    std::pair<const char*, Atom*> table[] = {
        {"WM_PROTOCOLS", &wm_protocols},
        {"WM_DELETE_WINDOW", &wm_delete_window},
        {wm_sn.c_str(), &wm_s0},
        {"UTF8_STRING", &utf8_string},
        {"_NET_WM_NAME", &net_wm_name},
        {"_NET_WM_ICON", &net_wm_icon},
        {"_NET_WM_PID", &net_wm_pid},
        {"_NET_WM_STATE", &net_wm_state},
        {"_NET_WM_STATE_ABOVE", &net_wm_state_above},
        {"_NET_WM_STATE_SKIP_TASKBAR", &net_wm_state_skip_taskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &net_wm_state_skip_pager},
        {"_NET_WM_WINDOW_TYPE", &net_wm_window_type},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &net_wm_window_type_dialog},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &net_wm_window_type_normal},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", &net_wm_window_type_tooltip},
        {"_MOTIF_WM_HINTS", &motif_wm_hints},
        {"_NET_ACTIVE_WINDOW", &net_active_window},
        {tray_sn.c_str(), &tray_selection},
        {"_NET_SYSTEM_TRAY_OPCODE", &tray_opcode},
        {"_NET_SYSTEM_TRAY_VISUAL", &tray_visual},
        {"MANAGER", &manager},
        {"_XEMBED", &xembed},
        {"_XEMBED_INFO", &xembed_info},
    };
    constexpr int n = static_cast<int>(std::size(table));
    char* names[n];
    Atom atoms[n] = {};
    for (int i = 0; i < n; ++i) names[i] = const_cast<char*>(table[i].first);
    XInternAtoms(d, names, n, False, atoms);
    for (int i = 0; i < n; ++i) *table[i].second = atoms[i];
}

void X11Backend::InstallErrorHandlers() {
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
}

X11Backend::X11Backend(Display* display) : dpy_(display) {
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    atoms_ = std::make_unique<Atoms>(dpy_, screen_);
    tray_selection_ = atoms_->tray_selection;
    icon_visual_ = visual_;
    icon_depth_ = depth_;

    int event_base = 0, error_base = 0, major = 0, minor = 0;
    has_shape_ = XShapeQueryExtension(dpy_, &event_base, &error_base) && XShapeQueryVersion(dpy_, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 1));
    Bool supported = False;
    // Without this a held Space would click once per repeat.
    detectable_repeat_ = XkbSetDetectableAutoRepeat(dpy_, True, &supported) && supported;

    // The MANAGER broadcast of a tray that starts later comes to the root.
    XWindowAttributes ra{};
    XGetWindowAttributes(dpy_, root_, &ra);
    XSelectInput(dpy_, root_, ra.your_event_mask | StructureNotifyMask);

    // The program's task-bar entry: a window of its own, iconic while mapped,
    // that owns the window group the dialogs belong to.
    XSetWindowAttributes a{};
    a.event_mask = StructureNotifyMask;
    leader_ = XCreateWindow(dpy_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &a);
    XClassHint cls{const_cast<char*>("trezvanik"), const_cast<char*>("Trezvanik")};
    XSetClassHint(dpy_, leader_, &cls);
    long pid = getpid();
    SetCardinals(dpy_, leader_, atoms_->net_wm_pid, XA_CARDINAL, &pid, 1);
    XWMHints* hints = XAllocWMHints();
    hints->flags = StateHint | WindowGroupHint | InputHint;
    hints->initial_state = IconicState;
    hints->window_group = leader_;
    hints->input = False;
    XSetWMHints(dpy_, leader_, hints);
    XFree(hints);
    long mwm[5] = {kMwmDecorations, 0, 0, 0, 0};
    SetCardinals(dpy_, leader_, atoms_->motif_wm_hints, atoms_->motif_wm_hints, mwm, 5);
    long type = static_cast<long>(atoms_->net_wm_window_type_normal);
    SetCardinals(dpy_, leader_, atoms_->net_wm_window_type, XA_ATOM, &type, 1);
    // Closing the task-bar entry closes the main window, which ends the program.
    Atom leader_protocols[] = {atoms_->wm_delete_window};
    XSetWMProtocols(dpy_, leader_, leader_protocols, 1);

    sni_ = SniTray::Connect();
    on_sni_ = sni_ && sni_->Available();
    FollowTrayOwner();
    XFlush(dpy_);
}

X11Backend::~X11Backend() {
    HideTooltip();
    for (auto& icon : icons_) DropIconWindow(*icon, true);
    icons_.clear();
    if (icon_gc_) XFreeGC(dpy_, icon_gc_);
    if (icon_colormap_) XFreeColormap(dpy_, icon_colormap_);
    for (auto& [h, w] : windows_) {
        if (w->image) XDestroyImage(w->image);
        XDestroyWindow(dpy_, w->xid);
    }
    windows_.clear();
    XDestroyWindow(dpy_, leader_);
    XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
}

void X11Backend::WatchFd(int fd, std::function<void()> on_ready) { watches_.push_back({fd, std::move(on_ready)}); }

// ---- waiting ----

bool X11Backend::DrainEvents() {
    bool any = false;
    while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        // Whatever an event costs, running short of memory for it must not
        // end the program: the event is dropped and the state kept.
        try {
            HandleEvent(ev);
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
        }
        any = true;
    }
    return any;
}

void X11Backend::ReportOutOfMemory() {
    if (reported_out_of_memory_) return;
    reported_out_of_memory_ = true;
    std::fprintf(stderr, "trezvanik: out of memory for a window-system event; going on as before\n");
}

void X11Backend::RunWatchedFds(bool block) {
    std::vector<pollfd> fds;
    fds.push_back({ConnectionNumber(dpy_), POLLIN, 0});
    for (const auto& w : watches_) fds.push_back({w.fd, POLLIN, 0});
    if (!block && watches_.empty()) return;
    int timeout = block ? TimerTimeoutMs() : 0;
    // The session bus waits here too; PollEvents handles what it brings.
    if (block && sni_) {
        sni_->AppendPollFds(fds);
        int bus = sni_->TimeoutMs();
        if (bus >= 0 && (timeout < 0 || bus < timeout)) timeout = bus;
    }
    int n = poll(fds.data(), fds.size(), timeout);
    if (n <= 0) return;  // timeout, or a signal: the caller looks again
    for (size_t i = 1; i <= watches_.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) watches_[i - 1].on_ready();
}

void X11Backend::PollEvents() {
    pixels_per_inch_ = 0;
    RunWatchedFds(false);
    DrainEvents();
    if (sni_) {
        sni_->Process();
        FollowTrayProtocol();
    }
    RunTimers();
}

void X11Backend::WaitForEvents() {
    for (;;) {
        PollEvents();
        if (!trez::QueueEmpty()) return;
        XFlush(dpy_);
        if (XEventsQueued(dpy_, QueuedAlready) > 0) continue;
        RunWatchedFds(true);
        if (!trez::QueueEmpty()) return;
    }
}

int X11Backend::TimerTimeoutMs() {
    std::int64_t due = tooltip_due_;
    for (std::int64_t other : {repaint_due_, NextRedock()})
        if (other >= 0 && (due < 0 || other < due)) due = other;
    if (due < 0) return -1;
    return static_cast<int>(std::clamp<std::int64_t>(due - MonotonicMs(), 0, 60000));
}

void X11Backend::RunTimers() {
    std::int64_t now = MonotonicMs();
    RunRedocks(now);
    if (repaint_due_ >= 0 && now >= repaint_due_) {
        repaint_due_ = -1;
        for (auto& icon : icons_)
            if (icon->docked) PaintIcon(*icon);
    }
    if (tooltip_due_ < 0 || now < tooltip_due_) return;
    tooltip_due_ = -1;
    if (TrayIcon* icon = FindIcon(tooltip_for_)) ShowTooltip(*icon);
}

std::uint32_t X11Backend::TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return TicksFromMicroseconds(static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
                                 static_cast<std::uint64_t>(ts.tv_nsec) / 1000u);
}

int X11Backend::ScreenWidth() { return DisplayWidth(dpy_, screen_); }
int X11Backend::ScreenHeight() { return DisplayHeight(dpy_, screen_); }

// ---- events ----

void X11Backend::HandleEvent(XEvent& ev) {
    // Any client can send structure events; only the server's are facts.
    // (A window manager's synthetic ConfigureNotify for one of our windows
    // only prompts a look at where the window really is.)
    if (ev.xany.send_event && IsStructureEvent(ev.type) && !(ev.type == ConfigureNotify && FindWin(ev.xany.window)))
        return;
    if (HandleTrayEvent(ev)) return;
    if (ev.xany.window == leader_) {
        if (ev.type == MapNotify && leader_present_) OnLeaderRestored();
        if (ev.type == ClientMessage && ev.xclient.message_type == atoms_->wm_protocols &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms_->wm_delete_window)
            PostAppCloseRequest();
        return;
    }
    if (tooltip_ && ev.xany.window == tooltip_) {
        if (ev.type == Expose && ev.xexpose.count == 0 && tooltip_image_)
            XPutImage(dpy_, tooltip_, gc_, tooltip_image_, 0, 0, 0, 0, tooltip_image_->width, tooltip_image_->height);
        return;
    }
    if (Win* w = FindWin(ev.xany.window)) HandleWindowEvent(*w, ev);
}

void X11Backend::HandleWindowEvent(Win& w, XEvent& ev) {
    switch (ev.type) {
        case Expose:
            if (w.image) {
                int x = ev.xexpose.x, y = ev.xexpose.y;
                int cw = std::min(ev.xexpose.width, w.image->width - x);
                int ch = std::min(ev.xexpose.height, w.image->height - y);
                if (cw > 0 && ch > 0) XPutImage(dpy_, w.xid, gc_, w.image, x, y, x, y, cw, ch);
            }
            break;
        case ButtonPress:
        case ButtonRelease: {
            if (!w.enabled) break;
            bool down = ev.type == ButtonPress;
            UINT msg = 0;
            switch (ev.xbutton.button) {
                case Button1: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
                case Button2: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
                case Button3: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
                default: break;  // wheel
            }
            if (msg) PostMessage(w.handle, msg, 0, MakeLParam(ev.xbutton.x, ev.xbutton.y));
            break;
        }
        case MotionNotify:
            if (w.enabled) PostMessage(w.handle, WM_MOUSEMOVE, 0, MakeLParam(ev.xmotion.x, ev.xmotion.y));
            break;
        case KeyPress:
        case KeyRelease: {
            if (!w.enabled) break;
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            UINT vk = 0;
            if (sym == XK_space) vk = VK_SPACE;
            else if (sym == XK_Return || sym == XK_KP_Enter) vk = VK_RETURN;
            else if (sym == XK_Escape) vk = VK_ESCAPE;
            if (vk) PostMessage(w.handle, ev.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, vk, 0);
            break;
        }
        case ClientMessage:
            if (ev.xclient.message_type == atoms_->wm_protocols &&
                static_cast<Atom>(ev.xclient.data.l[0]) == atoms_->wm_delete_window && w.enabled)
                PostMessage(w.handle, WM_CLOSE, 0, 0);
            break;
        case MapNotify:
            w.mapped = true;
            // With no window manager nobody gives the new window the keyboard.
            if (!WindowManagerRunning(dpy_, atoms_->wm_s0)) XSetInputFocus(dpy_, w.xid, RevertToPointerRoot, CurrentTime);
            break;
        case UnmapNotify:
            w.mapped = false;
            break;
        case ConfigureNotify: {
            if (!w.visible || MonotonicMs() < w.ignore_moves_until) break;
            int x = 0, y = 0;
            Window child = 0;
            if (!XTranslateCoordinates(dpy_, w.xid, root_, 0, 0, &x, &y, &child)) break;
            if (x == w.client.left && y == w.client.top) break;
            // The user moved it: the core keeps the place for later showings.
            int cw = w.client.Width(), ch = w.client.Height();
            w.client = {x, y, x + cw, y + ch};
            PostMessage(w.handle, WM_MOVE, 0, MakeLParam(x, y));
            break;
        }
        default:
            break;
    }
}

// ---- windows ----

X11Backend::Win* X11Backend::FindWin(Window xid) {
    for (auto& [h, w] : windows_)
        if (w->xid == xid) return w.get();
    return nullptr;
}

X11Backend::Win* X11Backend::FindWin(HWND h) {
    auto it = windows_.find(h);
    return it == windows_.end() ? nullptr : it->second.get();
}

void X11Backend::SetNames(Window xid, std::string_view cp1252) {
    std::string utf8 = Cp1252ToUtf8(cp1252);
    XChangeProperty(dpy_, xid, atoms_->net_wm_name, atoms_->utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // WM_NAME for older tools, in the locale-independent form.
    char* list[] = {utf8.data()};
    XTextProperty tp{};
    if (Xutf8TextListToTextProperty(dpy_, list, 1, XUTF8StringStyle, &tp) >= 0) {
        XSetWMName(dpy_, xid, &tp);
        XFree(tp.value);
    }
}

void X11Backend::SetSizeHints(Win& w) {
    XSizeHints* h = XAllocSizeHints();
    h->flags = PPosition | USPosition | PWinGravity;
    h->x = w.client.left;
    h->y = w.client.top;
    // The position we give is the client area's, whatever frame goes round it.
    h->win_gravity = StaticGravity;
    if (w.params.frame == FrameKind::Dialog) {
        h->flags |= PMinSize | PMaxSize;
        h->min_width = h->max_width = std::max(1, w.client.Width());
        h->min_height = h->max_height = std::max(1, w.client.Height());
    }
    XSetWMNormalHints(dpy_, w.xid, h);
    XFree(h);
}

void X11Backend::ApplyShape(Win& w) {
    bool empty = w.client.Width() <= 0 || w.client.Height() <= 0;
    if (!has_shape_) {
        // No shape extension: an empty window is kept unmapped instead.
        if (w.visible) {
            if (empty) XUnmapWindow(dpy_, w.xid);
            else XMapRaised(dpy_, w.xid);
        }
        return;
    }
    if (empty == w.shaped) return;
    if (empty) {
        XShapeCombineRectangles(dpy_, w.xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        XShapeCombineRectangles(dpy_, w.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
        XShapeCombineMask(dpy_, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(dpy_, w.xid, ShapeInput, 0, 0, None, ShapeSet);
    }
    w.shaped = empty;
}

void X11Backend::ApplyGeometry(Win& w) {
    SetSizeHints(w);
    XMoveResizeWindow(dpy_, w.xid, w.client.left, w.client.top, std::max(1, w.client.Width()),
                      std::max(1, w.client.Height()));
    ApplyShape(w);
}

void X11Backend::CreateWindow(HWND h, const WindowParams& p, const Rect& client) {
    auto w = std::make_unique<Win>();
    w->handle = h;
    w->params = p;
    w->client = client;

    XSetWindowAttributes a{};
    a.background_pixmap = None;  // we paint every pixel ourselves
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask;
    w->xid = XCreateWindow(dpy_, root_, client.left, client.top, std::max(1, client.Width()),
                           std::max(1, client.Height()), 0, depth_, InputOutput, visual_,
                           CWBackPixmap | CWBitGravity | CWEventMask, &a);
    if (!w->xid) throw std::runtime_error("XCreateWindow failed");

    XClassHint cls{const_cast<char*>("trezvanik"), const_cast<char*>("Trezvanik")};
    XSetClassHint(dpy_, w->xid, &cls);
    Atom protocols[] = {atoms_->wm_delete_window};
    XSetWMProtocols(dpy_, w->xid, protocols, 1);
    long pid = getpid();
    SetCardinals(dpy_, w->xid, atoms_->net_wm_pid, XA_CARDINAL, &pid, 1);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint | WindowGroupHint;
    hints->input = True;
    hints->initial_state = NormalState;
    hints->window_group = leader_;
    XSetWMHints(dpy_, w->xid, hints);
    XFree(hints);

    long type = static_cast<long>(p.frame == FrameKind::Dialog ? atoms_->net_wm_window_type_dialog
                                                               : atoms_->net_wm_window_type_normal);
    SetCardinals(dpy_, w->xid, atoms_->net_wm_window_type, XA_ATOM, &type, 1);
    if (p.frame == FrameKind::Dialog) {
        // A caption bar and a border; no minimise or maximise button, and a
        // close button only where the core offers closing. The user can
        // still move it.
        long functions = kMwmFuncMove | (p.close_box ? kMwmFuncClose : 0);
        long decorations = kMwmDecorBorder | kMwmDecorTitle | (p.close_box ? kMwmDecorMenu : 0);
        long mwm[5] = {kMwmFunctions | kMwmDecorations, functions, decorations, 0, 0};
        SetCardinals(dpy_, w->xid, atoms_->motif_wm_hints, atoms_->motif_wm_hints, mwm, 5);
    } else if (p.frame == FrameKind::Borderless) {
        long mwm[5] = {kMwmFunctions | kMwmDecorations, kMwmFuncClose, 0, 0, 0};
        SetCardinals(dpy_, w->xid, atoms_->motif_wm_hints, atoms_->motif_wm_hints, mwm, 5);
    }
    SetNames(w->xid, p.caption);

    Win& ref = *w;
    windows_[h] = std::move(w);
    ApplyGeometry(ref);
}

void X11Backend::DestroyWindow(HWND h) {
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    if (it->second->image) XDestroyImage(it->second->image);
    XDestroyWindow(dpy_, it->second->xid);
    windows_.erase(it);
    XFlush(dpy_);
}

void X11Backend::SetVisible(HWND h, bool visible) {
    Win* w = FindWin(h);
    if (!w || w->visible == visible) return;
    w->visible = visible;
    if (visible) {
        // The window manager reads the initial state at each mapping.
        std::vector<long> state{static_cast<long>(atoms_->net_wm_state_skip_taskbar),
                                static_cast<long>(atoms_->net_wm_state_skip_pager)};
        if (w->params.stay_on_top) state.push_back(static_cast<long>(atoms_->net_wm_state_above));
        SetCardinals(dpy_, w->xid, atoms_->net_wm_state, XA_ATOM, state.data(), static_cast<int>(state.size()));
        ApplyGeometry(*w);
        w->ignore_moves_until = MonotonicMs() + kPlacementMs;
        bool empty = w->client.Width() <= 0 || w->client.Height() <= 0;
        if (has_shape_ || !empty) XMapRaised(dpy_, w->xid);
    } else {
        XWithdrawWindow(dpy_, w->xid, screen_);
    }
    XFlush(dpy_);
}

void X11Backend::SetBounds(HWND h, const Rect& client) {
    Win* w = FindWin(h);
    if (!w || w->client == client) return;
    bool moved = client.left != w->client.left || client.top != w->client.top;
    w->client = client;
    if (moved) w->ignore_moves_until = MonotonicMs() + kPlacementMs;
    SetSizeHints(*w);
    if (moved)
        XMoveResizeWindow(dpy_, w->xid, client.left, client.top, std::max(1, client.Width()), std::max(1, client.Height()));
    else
        XResizeWindow(dpy_, w->xid, std::max(1, client.Width()), std::max(1, client.Height()));
    ApplyShape(*w);
}

void X11Backend::SetCaption(HWND h, std::string_view caption) {
    if (Win* w = FindWin(h)) {
        w->params.caption = std::string(caption);
        SetNames(w->xid, caption);
    }
}

void X11Backend::SetEnabled(HWND h, bool enabled) {
    if (Win* w = FindWin(h)) w->enabled = enabled;
}

XImage* X11Backend::MakeImage(const std::vector<Pixel>& pixels, int width, int height) {
    return MakeImage(pixels, width, height, visual_, depth_);
}

XImage* X11Backend::MakeImage(const std::vector<Pixel>& pixels, int width, int height, Visual* visual, int depth) {
    auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!data) return nullptr;
    XImage* img = XCreateImage(dpy_, visual, depth, ZPixmap, 0, data, width, height, 32, 0);
    if (!img) {
        std::free(data);
        return nullptr;
    }
    bool direct = img->bits_per_pixel == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                  visual->blue_mask == 0xFF;
    if (direct) {
        // Our pixels are 0xAARRGGBB words already (alpha counts in a 32-bit
        // visual only); say in which byte order.
        img->byte_order = (std::endian::native == std::endian::little) ? LSBFirst : MSBFirst;
        for (int y = 0; y < height; ++y)
            std::memcpy(data + static_cast<size_t>(y) * img->bytes_per_line, pixels.data() + static_cast<size_t>(y) * width,
                        static_cast<size_t>(width) * 4);
        return img;
    }
    auto shift_of = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) { mask >>= 1; ++s; }
        return s;
    };
    auto bits_of = [](unsigned long mask) {
        int b = 0;
        while (mask) { b += mask & 1; mask >>= 1; }
        return b;
    };
    auto chan = [&](std::uint32_t v8, unsigned long mask) {
        int bits = bits_of(mask >> shift_of(mask));
        return (static_cast<unsigned long>(v8 >> (8 - std::min(bits, 8))) << shift_of(mask)) & mask;
    };
    // A 32-bit visual keeps alpha in the bits its colours leave free.
    unsigned long alpha_mask =
        depth == 32 ? 0xFFFFFFFFul & ~(visual->red_mask | visual->green_mask | visual->blue_mask) : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Pixel p = pixels[static_cast<size_t>(y) * width + x];
            unsigned long v = chan((p >> 16) & 0xFF, visual->red_mask) | chan((p >> 8) & 0xFF, visual->green_mask) |
                              chan(p & 0xFF, visual->blue_mask);
            if (alpha_mask) v |= chan(p >> 24, alpha_mask);
            XPutPixel(img, x, y, v);
        }
    return img;
}

void X11Backend::Present(HWND h, const Canvas& canvas) {
    Win* w = FindWin(h);
    if (!w) return;
    if (w->image) {
        XDestroyImage(w->image);
        w->image = nullptr;
    }
    if (canvas.width() <= 0 || canvas.height() <= 0) return;
    w->image = MakeImage(canvas.pixels(), canvas.width(), canvas.height());
    if (w->image && w->visible) XPutImage(dpy_, w->xid, gc_, w->image, 0, 0, 0, 0, canvas.width(), canvas.height());
}

// ---- the task-bar entry ----

void X11Backend::UpdateLeaderIcon(const Image* icon) {
    if (!icon || icon->Empty()) {
        XDeleteProperty(dpy_, leader_, atoms_->net_wm_icon);
        return;
    }
    std::vector<long> data;
    data.reserve(2 + icon->pixels.size());
    data.push_back(icon->width);
    data.push_back(icon->height);
    for (Pixel p : icon->pixels) data.push_back(static_cast<long>(p));
    SetCardinals(dpy_, leader_, atoms_->net_wm_icon, XA_CARDINAL, data.data(), static_cast<int>(data.size()));
}

void X11Backend::SetAppPresence(bool present, std::string_view title, const Image* icon) {
    SetNames(leader_, title);
    UpdateLeaderIcon(icon);
    if (present == leader_present_) return;
    leader_present_ = present;
    if (present) {
        // Without a window manager there is no task bar, and a mapped leader
        // would only be a stray pixel.
        if (WindowManagerRunning(dpy_, atoms_->wm_s0)) XMapWindow(dpy_, leader_);
    } else {
        XWithdrawWindow(dpy_, leader_, screen_);
    }
    XFlush(dpy_);
}

void X11Backend::OnLeaderRestored() {
    // The user picked the task-bar entry: bring the top dialog forward, as
    // the entry on the original platform does, and keep the leader iconic.
    if (!WindowManagerRunning(dpy_, atoms_->wm_s0)) return;
    XIconifyWindow(dpy_, leader_, screen_);
    Win* top = nullptr;
    for (auto& [h, w] : windows_)
        if (w->visible && w->enabled) top = w.get();
    if (!top) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = top->xid;
    ev.xclient.message_type = atoms_->net_active_window;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

}  // namespace trez::x11
