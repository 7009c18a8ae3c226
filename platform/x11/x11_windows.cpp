// The program's top-level windows and its task-bar entry.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/loaded_library.h"
#include "platform/x11/x11_backend.h"
#include "platform/posix/monotonic_clock.h"

namespace trez::x11 {

namespace {

// A window the window system is placing may report passing positions; those
// are not the user's drags.
constexpr std::int64_t kPlacementMs = 1000;

// _MOTIF_WM_HINTS, as five 32-bit items.
constexpr long kMwmFunctions = 1, kMwmDecorations = 2;
constexpr long kMwmFuncMove = 4, kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2, kMwmDecorTitle = 8, kMwmDecorMenu = 16;

}  // namespace

void X11Backend::CreateLeader() {
    // The program's task-bar entry: a window of its own, iconic while mapped,
    // that owns the window group the dialogs belong to.
    XSetWindowAttributes a{};
    a.event_mask = StructureNotifyMask;
    leader_ = XCreateWindow(c_.dpy, c_.root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask,
                            &a);
    MarkAsOurs(c_, leader_);
    XWMHints* hints = XAllocWMHints();
    hints->flags = StateHint | WindowGroupHint | InputHint;
    hints->initial_state = IconicState;
    hints->window_group = leader_;
    hints->input = False;
    XSetWMHints(c_.dpy, leader_, hints);
    XFree(hints);
    long mwm[5] = {kMwmDecorations, 0, 0, 0, 0};
    SetCardinals(c_.dpy, leader_, c_.atoms.motif_wm_hints, c_.atoms.motif_wm_hints, mwm, 5);
    long type = static_cast<long>(c_.atoms.net_wm_window_type_normal);
    SetCardinals(c_.dpy, leader_, c_.atoms.net_wm_window_type, XA_ATOM, &type, 1);
    // Closing the task-bar entry closes the main window, which ends the program.
    Atom leader_protocols[] = {c_.atoms.wm_delete_window};
    XSetWMProtocols(c_.dpy, leader_, leader_protocols, 1);
}

X11Backend::Win* X11Backend::FindWin(Window xid) {
    for (auto& [h, w] : windows_)
        if (w->xid == xid) return w.get();
    return nullptr;
}

X11Backend::Win* X11Backend::FindWin(HWND h) {
    auto it = windows_.find(h);
    return it == windows_.end() ? nullptr : it->second.get();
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
    XSetWMNormalHints(c_.dpy, w.xid, h);
    XFree(h);
}

namespace {

// The shape extension's library, loaded when a window is first shown.
struct ShapeFunctions {
    decltype(&XShapeQueryExtension) QueryExtension;
    decltype(&XShapeQueryVersion) QueryVersion;
    decltype(&XShapeCombineRectangles) CombineRectangles;
    decltype(&XShapeCombineMask) CombineMask;
};

std::array<posix::LibrarySlot, 4> Slots(ShapeFunctions& fns) {
    return {TREZ_LIBRARY_SLOT("XShape", QueryExtension), TREZ_LIBRARY_SLOT("XShape", QueryVersion),
            TREZ_LIBRARY_SLOT("XShape", CombineRectangles), TREZ_LIBRARY_SLOT("XShape", CombineMask)};
}

const ShapeFunctions* Shape() {
    return posix::LoadForRun<ShapeFunctions>("libXext.so.6", "a window with no client area stays unmapped instead");
}

}  // namespace

// Asked when a window is first shown, not before the icons dock.
bool X11Backend::HasShape() {
    if (!shape_known_) {
        shape_known_ = true;
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        const ShapeFunctions* shape = Shape();
        has_shape_ = shape && shape->QueryExtension(c_.dpy, &event_base, &error_base) &&
                     shape->QueryVersion(c_.dpy, &major, &minor) && (major > 1 || (major == 1 && minor >= 1));
    }
    return has_shape_;
}

void X11Backend::ApplyShape(Win& w) {
    // A hidden window is shaped when it is shown (SetVisible applies its
    // geometry again): start-up makes its windows hidden, and docks first.
    if (!w.visible) return;
    bool empty = w.client.Width() <= 0 || w.client.Height() <= 0;
    if (!HasShape()) {
        // No shape extension: an empty window is kept unmapped instead.
        if (empty) XUnmapWindow(c_.dpy, w.xid);
        else XMapRaised(c_.dpy, w.xid);
        return;
    }
    if (empty == w.shaped) return;
    if (empty) {
        Shape()->CombineRectangles(c_.dpy, w.xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        Shape()->CombineRectangles(c_.dpy, w.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
        Shape()->CombineMask(c_.dpy, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
        Shape()->CombineMask(c_.dpy, w.xid, ShapeInput, 0, 0, None, ShapeSet);
    }
    w.shaped = empty;
}

void X11Backend::ApplyGeometry(Win& w) {
    SetSizeHints(w);
    XMoveResizeWindow(c_.dpy, w.xid, w.client.left, w.client.top, std::max(1, w.client.Width()),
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
    w->xid = XCreateWindow(c_.dpy, c_.root, client.left, client.top, std::max(1, client.Width()),
                           std::max(1, client.Height()), 0, c_.depth, InputOutput, c_.visual,
                           CWBackPixmap | CWBitGravity | CWEventMask, &a);
    if (!w->xid) throw std::runtime_error("XCreateWindow failed");

    MarkAsOurs(c_, w->xid);
    Atom protocols[] = {c_.atoms.wm_delete_window};
    XSetWMProtocols(c_.dpy, w->xid, protocols, 1);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint | WindowGroupHint;
    hints->input = True;
    hints->initial_state = NormalState;
    hints->window_group = leader_;
    XSetWMHints(c_.dpy, w->xid, hints);
    XFree(hints);

    long type = static_cast<long>(p.frame == FrameKind::Dialog ? c_.atoms.net_wm_window_type_dialog
                                                               : c_.atoms.net_wm_window_type_normal);
    SetCardinals(c_.dpy, w->xid, c_.atoms.net_wm_window_type, XA_ATOM, &type, 1);
    if (p.frame == FrameKind::Dialog) {
        // A caption bar and a border; no minimise or maximise button, and a
        // close button only where the core offers closing. The user can
        // still move it.
        long functions = kMwmFuncMove | (p.close_box ? kMwmFuncClose : 0);
        long decorations = kMwmDecorBorder | kMwmDecorTitle | (p.close_box ? kMwmDecorMenu : 0);
        long mwm[5] = {kMwmFunctions | kMwmDecorations, functions, decorations, 0, 0};
        SetCardinals(c_.dpy, w->xid, c_.atoms.motif_wm_hints, c_.atoms.motif_wm_hints, mwm, 5);
    } else if (p.frame == FrameKind::Borderless) {
        long mwm[5] = {kMwmFunctions | kMwmDecorations, kMwmFuncClose, 0, 0, 0};
        SetCardinals(c_.dpy, w->xid, c_.atoms.motif_wm_hints, c_.atoms.motif_wm_hints, mwm, 5);
    }
    SetNames(c_, w->xid, p.caption);

    Win& ref = *w;
    windows_[h] = std::move(w);
    ApplyGeometry(ref);
}

void X11Backend::DestroyWindow(HWND h) {
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    if (it->second->image) XDestroyImage(it->second->image);
    XDestroyWindow(c_.dpy, it->second->xid);
    windows_.erase(it);
    XFlush(c_.dpy);
}

void X11Backend::SetVisible(HWND h, bool visible) {
    Win* w = FindWin(h);
    if (!w || w->visible == visible) return;
    w->visible = visible;
    if (visible && !key_repeat_set_) {
        // Before the first window takes keys, not before the icons dock:
        // without this a held Space would click once per repeat.
        key_repeat_set_ = true;
        Bool supported = False;
        XkbSetDetectableAutoRepeat(c_.dpy, True, &supported);
    }
    if (visible) {
        // The window manager reads the initial state at each mapping.
        std::vector<long> state{static_cast<long>(c_.atoms.net_wm_state_skip_taskbar),
                                static_cast<long>(c_.atoms.net_wm_state_skip_pager)};
        if (w->params.stay_on_top) state.push_back(static_cast<long>(c_.atoms.net_wm_state_above));
        SetCardinals(c_.dpy, w->xid, c_.atoms.net_wm_state, XA_ATOM, state.data(), static_cast<int>(state.size()));
        ApplyGeometry(*w);
        w->ignore_moves_until = posix::MonotonicMs() + kPlacementMs;
        w->placed_x = w->client.left;
        w->placed_y = w->client.top;
        bool empty = w->client.Width() <= 0 || w->client.Height() <= 0;
        if (HasShape() || !empty) XMapRaised(c_.dpy, w->xid);
    } else {
        XWithdrawWindow(c_.dpy, w->xid, c_.screen);
    }
    XFlush(c_.dpy);
}

void X11Backend::SetBounds(HWND h, const Rect& client) {
    Win* w = FindWin(h);
    if (!w || w->client == client) return;
    bool moved = client.left != w->client.left || client.top != w->client.top;
    w->client = client;
    if (moved) {
        w->ignore_moves_until = posix::MonotonicMs() + kPlacementMs;
        w->placed_x = client.left;
        w->placed_y = client.top;
    }
    SetSizeHints(*w);
    if (moved)
        XMoveResizeWindow(c_.dpy, w->xid, client.left, client.top, std::max(1, client.Width()),
                          std::max(1, client.Height()));
    else
        XResizeWindow(c_.dpy, w->xid, std::max(1, client.Width()), std::max(1, client.Height()));
    ApplyShape(*w);
}

void X11Backend::SetCaption(HWND h, std::string_view caption) {
    if (Win* w = FindWin(h)) {
        w->params.caption = std::string(caption);
        SetNames(c_, w->xid, caption);
    }
}

void X11Backend::SetEnabled(HWND h, bool enabled) {
    if (Win* w = FindWin(h)) w->enabled = enabled;
}

void X11Backend::Present(HWND h, const Canvas& canvas) {
    Win* w = FindWin(h);
    if (!w) return;
    if (w->image) {
        XDestroyImage(w->image);
        w->image = nullptr;
    }
    if (canvas.width() <= 0 || canvas.height() <= 0) return;
    w->image = MakeImage(c_, canvas.pixels(), canvas.width(), canvas.height());
    if (w->image && w->visible)
        XPutImage(c_.dpy, w->xid, c_.gc, w->image, 0, 0, 0, 0, canvas.width(), canvas.height());
}

// ---- the task-bar entry ----

void X11Backend::UpdateLeaderIcon(const Image* icon) {
    if (!icon || icon->Empty()) {
        XDeleteProperty(c_.dpy, leader_, c_.atoms.net_wm_icon);
        return;
    }
    std::vector<long> data;
    data.reserve(2 + icon->pixels.size());
    data.push_back(icon->width);
    data.push_back(icon->height);
    for (Pixel p : icon->pixels) data.push_back(static_cast<long>(p));
    SetCardinals(c_.dpy, leader_, c_.atoms.net_wm_icon, XA_CARDINAL, data.data(), static_cast<int>(data.size()));
}

void X11Backend::SetAppPresence(bool present, std::string_view title, const Image* icon) {
    SetNames(c_, leader_, title);
    UpdateLeaderIcon(icon);
    if (present == leader_present_) return;
    leader_present_ = present;
    if (present) {
        // Without a window manager there is no task bar, and a mapped leader
        // would only be a stray pixel.
        if (c_.WindowManagerRunning()) XMapWindow(c_.dpy, leader_);
    } else {
        XWithdrawWindow(c_.dpy, leader_, c_.screen);
    }
    XFlush(c_.dpy);
}

bool X11Backend::FollowWindowManager() {
    // Grabbed, so the window manager cannot end between the look and the select.
    XGrabServer(c_.dpy);
    Window owner = XGetSelectionOwner(c_.dpy, c_.atoms.wm_s0);
    if (owner != None && owner != window_manager_) XSelectInput(c_.dpy, owner, StructureNotifyMask);
    XUngrabServer(c_.dpy);
    window_manager_ = owner;
    return owner != None;
}

void X11Backend::HandleLeaderEvent(XEvent& ev) {
    switch (ev.type) {
        case MapNotify:
            leader_mapped_ = true;
            // A window manager on its way out (or the server, from its
            // save-set) maps the entry even when withdrawn; with no window
            // manager to keep it iconic it is only a stray pixel. One that
            // maps it and then ends is watched for: see DestroyNotify.
            if (leader_present_ && FollowWindowManager()) OnLeaderRestored();
            else XWithdrawWindow(c_.dpy, leader_, c_.screen);
            break;
        case UnmapNotify:
            leader_mapped_ = false;
            break;
        case DestroyNotify:
            if (ev.xdestroywindow.window != window_manager_) break;
            window_manager_ = 0;
            if (leader_mapped_ && !FollowWindowManager()) XWithdrawWindow(c_.dpy, leader_, c_.screen);
            break;
        case ClientMessage:
            if (ev.xclient.message_type == c_.atoms.wm_protocols &&
                static_cast<Atom>(ev.xclient.data.l[0]) == c_.atoms.wm_delete_window)
                Core().RequestAppClose();
            break;
        default:
            break;
    }
}

void X11Backend::OnLeaderRestored() {
    // The user picked the task-bar entry: bring the top dialog forward, as
    // the entry on the original platform does, and keep the leader iconic.
    if (!c_.WindowManagerRunning()) return;
    XIconifyWindow(c_.dpy, leader_, c_.screen);
    Win* top = nullptr;
    for (auto& [h, w] : windows_)
        if (w->visible && w->enabled) top = w.get();
    if (top) AskActivation(top->xid, 1);
}

void X11Backend::AskActivation(Window xid, long source) {
    SendClientMessage(c_, c_.root, SubstructureRedirectMask | SubstructureNotifyMask, xid, c_.atoms.net_active_window,
                      {source, CurrentTime});
}

bool X11Backend::FocusWindow(HWND h) {
    Win* w = FindWin(h);
    if (!w || !w->visible) return false;
    // A window manager decides who has the keys; without one we take them.
    if (c_.WindowManagerRunning()) AskActivation(w->xid, 2);
    else if (w->mapped) XSetInputFocus(c_.dpy, w->xid, RevertToPointerRoot, CurrentTime);
    else return false;
    XFlush(c_.dpy);
    return true;
}

}  // namespace trez::x11
