// The backend's life and its events: the one wait over the display, the
// buses and watched descriptors, and turning window events into core messages.
#include "platform/x11/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/core/ticks.h"
#include "platform/freedesktop/atspi_bridge.h"
#include "platform/x11/tray_switch.h"
#include "platform/posix/monotonic_clock.h"

namespace trez::x11 {

namespace {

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

}  // namespace

void X11Backend::InstallErrorHandlers() {
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
}

// The start-up order. Nothing the icons do not need is asked before they
// dock, so that they appear after as few round trips as the protocol allows:
// - here: the atoms in one round trip, the task-bar leader, the tray switch
//   (its bus probe asks for a watcher without waiting for the answer);
// - the first icon: the switch settles on a protocol (the probe's answer;
//   sd-bus loaded only for a watcher, or a bus the probe cannot read) and
//   the icon asks to dock;
// - the first window shown: the shape extension (shape_known_) and key
//   repeat (key_repeat_set_); the resolution comes from the connection's
//   copy of the resources until the first wait (read_resources_);
// - the first wait that would block: the screen readers' switch is asked
//   (atspi_looked_), and sd-bus loaded only once it is on.
X11Backend::X11Backend(Display* display) : c_(display) {
    // The MANAGER broadcast of a tray that starts later comes to the root.
    // The mask is this connection's own, empty until now: no need to ask.
    XSelectInput(c_.dpy, c_.root, StructureNotifyMask);

    CreateLeader();
    tray_ = std::make_unique<TraySwitch>(c_, [this](HWND hwnd, UINT callback, UINT id, UINT mouse_message) {
        Core().Post(hwnd, callback, id, static_cast<LPARAM>(mouse_message));
    });
    waits_.Add(this);
    waits_.Add(tray_.get());
    XFlush(c_.dpy);
}

X11Backend::~X11Backend() {
    if (atspi_) waits_.Remove(atspi_.get());
    waits_.Remove(tray_.get());
    tray_.reset();
    for (auto& [h, w] : windows_) {
        if (w->image) XDestroyImage(w->image);
        XDestroyWindow(c_.dpy, w->xid);
    }
    windows_.clear();
    XDestroyWindow(c_.dpy, leader_);
    XFreeGC(c_.dpy, c_.gc);
    XCloseDisplay(c_.dpy);
}

void X11Backend::WatchFd(int fd, std::function<void()> on_ready) {
    watches_.push_back(std::make_unique<posix::FdNotifier>(fd, std::move(on_ready)));
    waits_.Add(watches_.back().get());
}

bool X11Backend::TrayAdd(const TrayIconInfo& icon) { return tray_->Add(icon); }
void X11Backend::TrayDelete(HWND hwnd, UINT id) { tray_->Delete(hwnd, id); }

void X11Backend::AccessibleChanged(const AccessibleEvent& ev) {
    if (atspi_) atspi_->Changed(ev);
}

// ---- waiting ----

void X11Backend::AppendFds(std::vector<pollfd>& fds) const { fds.push_back({ConnectionNumber(c_.dpy), POLLIN, 0}); }

void X11Backend::Dispatch(std::span<const pollfd>) {
    while (XPending(c_.dpy) > 0) {
        XEvent ev;
        XNextEvent(c_.dpy, &ev);
        // Whatever an event costs, running short of memory for it must not
        // end the program: the event is dropped and the state kept.
        try {
            HandleEvent(ev);
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
        }
    }
}

void X11Backend::Round(bool block, int limit_ms) {
    pixels_per_inch_ = 0;
    waits_.Round(block, limit_ms);
}

void X11Backend::PollEvents() { Round(false); }

bool X11Backend::TrayIconsShown() { return tray_->AllShown(); }

void X11Backend::WaitForEvents() { Wait(nullptr); }

void X11Backend::WaitForEventsOrTick(std::uint32_t tick) { Wait(&tick); }

void X11Backend::Wait(const std::uint32_t* tick) {
    const bool shown = tray_->AllShown();
    bool block = false;  // the first round only looks
    int limit_ms = -1;
    for (;;) {
        Round(block, limit_ms);
        if (!Core().QueueEmpty()) return;
        if (!shown && tray_->AllShown()) return;  // the core has work for then
        if (tick) {
            const std::uint64_t now = posix::MonotonicUs();
            if (TicksFromMicroseconds(now) != *tick) return;
            limit_ms = MillisecondsToNextTick(now);
        }
        XFlush(c_.dpy);
        block = XEventsQueued(c_.dpy, QueuedAlready) == 0;
        if (!block) continue;
        if (!atspi_looked_) {
            // Asked without waiting, after start-up has shown what it shows.
            atspi_looked_ = true;
            atspi_ = freedesktop::AtspiBridge::Start(Tree());
            if (atspi_) waits_.Add(atspi_.get());
        }
        read_resources_ = true;  // the connection's copy may grow old from here
    }
}

std::uint32_t X11Backend::TickCount() { return TicksFromMicroseconds(posix::MonotonicUs()); }

// ---- events ----

void X11Backend::HandleEvent(XEvent& ev) {
    // Any client can send structure events; only the server's are facts.
    // (A window manager's synthetic ConfigureNotify for one of our windows
    // only prompts a look at where the window really is.)
    if (ev.xany.send_event && IsStructureEvent(ev.type) && !(ev.type == ConfigureNotify && FindWin(ev.xany.window)))
        return;
    if (tray_->HandleEvent(ev)) return;
    if (ev.xany.window == leader_ || (ev.type == DestroyNotify && window_manager_ &&
                                      ev.xdestroywindow.window == window_manager_)) {
        HandleLeaderEvent(ev);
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
                if (cw > 0 && ch > 0) XPutImage(c_.dpy, w.xid, c_.gc, w.image, x, y, x, y, cw, ch);
            }
            break;
        case ButtonPress:
        case ButtonRelease: {
            if (!w.enabled) break;
            UINT msg = ButtonMessage(ev.xbutton.button, ev.type == ButtonPress);
            if (msg) Core().Post(w.handle, msg, 0, MakeLParam(ev.xbutton.x, ev.xbutton.y));
            break;
        }
        case MotionNotify:
            if (w.enabled) Core().Post(w.handle, WM_MOUSEMOVE, 0, MakeLParam(ev.xmotion.x, ev.xmotion.y));
            break;
        case KeyPress:
        case KeyRelease: {
            if (!w.enabled) break;
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            UINT vk = 0;
            if (sym == XK_space) vk = VK_SPACE;
            else if (sym == XK_Return || sym == XK_KP_Enter) vk = VK_RETURN;
            else if (sym == XK_Escape) vk = VK_ESCAPE;
            if (vk) Core().Post(w.handle, ev.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, vk, 0);
            break;
        }
        case ClientMessage:
            if (ev.xclient.message_type == c_.atoms.wm_protocols &&
                static_cast<Atom>(ev.xclient.data.l[0]) == c_.atoms.wm_delete_window && w.enabled)
                Core().Post(w.handle, WM_CLOSE, 0, 0);
            break;
        case MapNotify:
            w.mapped = true;
            // A window manager that ends before it has seen a window go maps
            // it again on its way out, or the server does from its save-set:
            // what the core holds hidden stays hidden.
            if (!w.visible) {
                XWithdrawWindow(c_.dpy, w.xid, c_.screen);
                break;
            }
            // With no window manager nobody gives the new window the keyboard.
            if (!c_.WindowManagerRunning()) XSetInputFocus(c_.dpy, w.xid, RevertToPointerRoot, CurrentTime);
            break;
        case UnmapNotify:
            w.mapped = false;
            break;
        case ConfigureNotify: {
            if (!w.visible) break;
            int x = 0, y = 0;
            Window child = 0;
            if (!XTranslateCoordinates(c_.dpy, w.xid, c_.root, 0, 0, &x, &y, &child)) break;
            if (posix::MonotonicMs() < w.ignore_moves_until) {
                // Still being placed: no drag of the user's, but where the
                // window really is (a compositor that centres windows in its
                // own work area ignores the place asked for), for readers.
                if (x == w.placed_x && y == w.placed_y) break;
                w.placed_x = x;
                w.placed_y = y;
                Core().Post(w.handle, WM_MOVE, kMovePlacedBySystem, MakeLParam(x, y));
                break;
            }
            if (x == w.client.left && y == w.client.top) break;
            // The user moved it: the core keeps the place for later showings.
            int cw = w.client.Width(), ch = w.client.Height();
            w.client = {x, y, x + cw, y + ch};
            Core().Post(w.handle, WM_MOVE, 0, MakeLParam(x, y));
            break;
        }
        default:
            break;
    }
}

}  // namespace trez::x11
