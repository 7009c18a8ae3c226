// The notification area: freedesktop system-tray docking over XEmbed, icon
// painting and the tooltip popup.
#include "platform/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/x11/x11_internal.h"

namespace trez::x11 {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
constexpr std::int64_t kTooltipDelayMs = 600;
constexpr Time kDoubleClickMs = 500;
// No tray shows a bigger icon; a larger slot gets the icon centred in it.
constexpr int kMaxIconSide = 256;
// Re-docks after a hand-back: the first few at once, then after a pause that
// doubles up to the last, so a tray that keeps handing an icon back costs one
// window now and then instead of a loop.
constexpr int kQuickRedocks = 3;  // per icon and tray owner
constexpr std::int64_t kFirstRedockPauseMs = 250;
constexpr std::int64_t kLastRedockPauseMs = 8000;
constexpr std::int64_t kRepaintAfterMapMs = 300;

}  // namespace

// Tray slots and the status-notifier sizes share the dialogs' resizer.
Image ScaleIcon(const Image& src, int side) { return ResizeImage(src, side, side); }

X11Backend::TrayIcon* X11Backend::FindIcon(Window xid) {
    if (!xid) return nullptr;
    for (auto& i : icons_)
        if (i->xid == xid) return i.get();
    return nullptr;
}

bool X11Backend::FollowTrayOwner() {
    // Grabbed, so the owner cannot vanish between the look and the select.
    XGrabServer(dpy_);
    Window owner = XGetSelectionOwner(dpy_, tray_selection_);
    if (owner != None && owner != tray_manager_) XSelectInput(dpy_, owner, StructureNotifyMask);
    XUngrabServer(dpy_);
    XFlush(dpy_);
    if (owner == tray_manager_) return false;
    // The old tray is gone or has been replaced; its icons come back to the
    // root or are destroyed with it, and the events say which.
    if (tray_manager_) HideTooltip();
    tray_manager_ = owner;
    if (owner == None) return false;
    UseTrayVisual(owner);
    for (auto& icon : icons_) {
        icon->redocks = 0;
        icon->redock_due = -1;
        RequestDock(*icon);
    }
    return true;
}

void X11Backend::UseTrayVisual(Window owner) {
    // A tray that composites its icons says so with a visual that has alpha;
    // a parent-relative background would leave it stale pixels to show.
    Visual* visual = visual_;
    int depth = depth_;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, owner, atoms_->tray_visual, 0, 1, False, XA_VISUALID, &type, &format, &n, &after,
                           &data) == Success &&
        data && type == XA_VISUALID && format == 32 && n == 1) {
        XVisualInfo want{};
        want.visualid = static_cast<VisualID>(reinterpret_cast<unsigned long*>(data)[0]);
        want.screen = screen_;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(dpy_, VisualIDMask | VisualScreenMask, &want, &count);
        if (found && count > 0 && found->depth == 32 && found->c_class == TrueColor &&
            (found->red_mask | found->green_mask | found->blue_mask) != 0xFFFFFFFFul) {
            visual = found->visual;
            depth = found->depth;
        }
        if (found) XFree(found);
    }
    if (data) XFree(data);
    if (visual == icon_visual_) return;

    for (auto& icon : icons_) DropIconWindow(*icon, true);
    if (icon_gc_) XFreeGC(dpy_, icon_gc_);
    if (icon_colormap_) XFreeColormap(dpy_, icon_colormap_);
    icon_gc_ = 0;
    icon_colormap_ = 0;
    icon_visual_ = visual;
    icon_depth_ = depth;
    if (visual != visual_) icon_colormap_ = XCreateColormap(dpy_, root_, visual, AllocNone);
    for (auto& icon : icons_) CreateIconWindow(*icon);
}

void X11Backend::RequestDock(TrayIcon& icon) {
    if (!tray_manager_) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = tray_manager_;
    ev.xclient.message_type = atoms_->tray_opcode;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kRequestDock;
    ev.xclient.data.l[2] = static_cast<long>(icon.xid);
    XSendEvent(dpy_, tray_manager_, False, NoEventMask, &ev);
    XFlush(dpy_);
}

void X11Backend::IconHandedBack(TrayIcon& icon) {
    // A tray that lets go (or loses the selection to another) gives its icons
    // back; the one that owns the selection now must take them again. It may
    // still count the window as its own (another tray took it away), so it
    // gets a new one. During a takeover the old tray and the new one can each
    // hand an icon back more than once, so beyond the first few the icon is
    // asked again later rather than never: it is left undocked only while no
    // tray owns the selection.
    if (FollowTrayOwner() || !tray_manager_) return;
    if (icon.redocks < kQuickRedocks) {
        ++icon.redocks;
        Redock(icon);
        return;
    }
    int doublings = std::min(icon.redocks - kQuickRedocks, 6);
    icon.redocks = std::min(icon.redocks + 1, kQuickRedocks + 6);
    icon.redock_due = MonotonicMs() + std::min(kFirstRedockPauseMs << doublings, kLastRedockPauseMs);
}

void X11Backend::Redock(TrayIcon& icon) {
    icon.redock_due = -1;
    DropIconWindow(icon, true);
    CreateIconWindow(icon);
    if (icon.xid) RequestDock(icon);
}

void X11Backend::RunRedocks(std::int64_t now) {
    for (auto& icon : icons_)
        if (icon->redock_due >= 0 && now >= icon->redock_due) {
            if (tray_manager_ && !icon->docked) Redock(*icon);
            icon->redock_due = -1;
        }
}

std::int64_t X11Backend::NextRedock() const {
    std::int64_t due = -1;
    for (const auto& icon : icons_)
        if (icon->redock_due >= 0 && (due < 0 || icon->redock_due < due)) due = icon->redock_due;
    return due;
}

void X11Backend::CreateIconWindow(TrayIcon& icon) {
    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask;
    if (icon_colormap_) {
        // Transparent until painted; the tray blends the alpha itself.
        a.background_pixel = 0;
        a.border_pixel = 0;
        a.colormap = icon_colormap_;
        mask |= CWBackPixel | CWBorderPixel | CWColormap;
    } else {
        // The tray's own background shows through the transparent pixels.
        a.background_pixmap = ParentRelative;
        mask |= CWBackPixmap;
    }
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                   PointerMotionMask | StructureNotifyMask;
    icon.xid = XCreateWindow(dpy_, root_, 0, 0, 32, 32, 0, icon_depth_, InputOutput, icon_visual_, mask, &a);
    icon.width = icon.height = 32;
    icon.docked = false;
    if (!icon.xid) return;
    if (icon_colormap_ && !icon_gc_) icon_gc_ = XCreateGC(dpy_, icon.xid, 0, nullptr);
    long info_prop[2] = {0, kXembedMapped};
    XChangeProperty(dpy_, icon.xid, atoms_->xembed_info, atoms_->xembed_info, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(info_prop), 2);
    XClassHint cls{const_cast<char*>("trezvanik"), const_cast<char*>("Trezvanik")};
    XSetClassHint(dpy_, icon.xid, &cls);
    long pid = getpid();
    XChangeProperty(dpy_, icon.xid, atoms_->net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // The size the picture is drawn at; trays that size by request read it.
    XSizeHints* size = XAllocSizeHints();
    size->flags = PMinSize | PBaseSize;
    size->min_width = size->min_height = size->base_width = size->base_height = 32;
    XSetWMNormalHints(dpy_, icon.xid, size);
    XFree(size);
    SetNames(icon.xid, "trezvanik");
}

void X11Backend::DropIconWindow(TrayIcon& icon, bool destroy) {
    if (tooltip_for_ == icon.xid) HideTooltip();
    if (icon.scaled) XDestroyImage(icon.scaled);
    if (icon.mask) XFreePixmap(dpy_, icon.mask);
    icon.scaled = nullptr;
    icon.mask = 0;
    icon.scaled_side = 0;
    // The tray notices its embedded window going away and closes the gap.
    if (destroy && icon.xid) XDestroyWindow(dpy_, icon.xid);
    icon.xid = 0;
    icon.docked = false;
}

bool X11Backend::XembedAdd(const TrayIconInfo& info) {
    auto icon = std::make_unique<TrayIcon>();
    icon->hwnd = info.hwnd;
    icon->id = info.id;
    icon->callback = (info.flags & NIF_MESSAGE) ? info.callback : 0;
    icon->tip = (info.flags & NIF_TIP) ? info.tip : std::string();
    if (info.icon && (info.flags & NIF_ICON)) icon->image = *info.icon;
    CreateIconWindow(*icon);
    if (!icon->xid) return false;
    TrayIcon& ref = *icon;
    icons_.push_back(std::move(icon));
    RequestDock(ref);
    return true;
}

void X11Backend::XembedDelete(HWND hwnd, UINT id) {
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](auto& i) { return i->hwnd == hwnd && i->id == id; });
    if (it == icons_.end()) return;
    DropIconWindow(**it, true);
    icons_.erase(it);
    XFlush(dpy_);
}

void X11Backend::PaintIcon(TrayIcon& icon) {
    int side = std::clamp(std::min(icon.width, icon.height), 1, kMaxIconSide);
    bool alpha = icon_colormap_ != 0;
    if (!icon.scaled || icon.scaled_side != side) {
        // The new picture is made before the old one goes: if memory runs
        // out, the icon keeps its previous size.
        try {
            Image img = ResizeImage(icon.image, side, side);
            XImage* scaled = nullptr;
            std::vector<char> bits;
            if (alpha) {
                // Premultiplied, with on/off alpha: a transparent pixel is all zero.
                for (Pixel& p : img.pixels) p = (p >> 24) ? (p | 0xFF000000u) : 0;
                scaled = MakeImage(img.pixels, side, side, icon_visual_, icon_depth_);
            } else {
                scaled = MakeImage(img.pixels, side, side);
                // One bit per pixel, rows padded to bytes, least significant bit first.
                int stride = (side + 7) / 8;
                bits.assign(static_cast<size_t>(stride) * side, 0);
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        if ((img.At(x, y) >> 24) != 0)
                            bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<char>(1 << (x % 8));
            }
            if (!scaled) throw std::bad_alloc();
            if (icon.scaled) XDestroyImage(icon.scaled);
            if (icon.mask) XFreePixmap(dpy_, icon.mask);
            icon.scaled = scaled;
            icon.mask = alpha ? 0 : XCreateBitmapFromData(dpy_, icon.xid, bits.data(), side, side);
            icon.scaled_side = side;
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
            side = icon.scaled_side;
        }
    }
    XClearWindow(dpy_, icon.xid);
    if (!icon.scaled) return;
    int ox = (icon.width - side) / 2, oy = (icon.height - side) / 2;
    if (alpha) {
        XPutImage(dpy_, icon.xid, icon_gc_, icon.scaled, 0, 0, ox, oy, side, side);
        return;
    }
    XSetClipMask(dpy_, gc_, icon.mask);
    XSetClipOrigin(dpy_, gc_, ox, oy);
    XPutImage(dpy_, icon.xid, gc_, icon.scaled, 0, 0, ox, oy, side, side);
    XSetClipMask(dpy_, gc_, None);
    XSetClipOrigin(dpy_, gc_, 0, 0);
}

bool X11Backend::HandleTrayEvent(XEvent& ev) {
    if (ev.type == ClientMessage && ev.xclient.window == root_ && ev.xclient.message_type == atoms_->manager) {
        // A tray started (or replaced another): dock with it. The message
        // only says to look; the selection says who owns it now.
        if (static_cast<Atom>(ev.xclient.data.l[1]) == tray_selection_) FollowTrayOwner();
        return true;
    }
    if (ev.type == DestroyNotify && tray_manager_ && ev.xdestroywindow.window == tray_manager_) {
        FollowTrayOwner();
        return true;
    }
    TrayIcon* icon = FindIcon(ev.xany.window);
    if (!icon) return false;
    switch (ev.type) {
        case DestroyNotify:
            // A tray that dies without a save-set takes our windows with it.
            // Make the icon again and dock it with whoever owns the tray now.
            DropIconWindow(*icon, false);
            CreateIconWindow(*icon);
            if (icon->xid && !FollowTrayOwner()) RequestDock(*icon);
            break;
        case ReparentNotify:
            icon->docked = ev.xreparent.parent != root_;
            if (icon->docked) icon->redock_due = -1;
            if (!icon->docked) {
                XUnmapWindow(dpy_, icon->xid);
                IconHandedBack(*icon);
            }
            break;
        case MapNotify:
            // A tray that went away may hand its icons back mapped: never let
            // one show as a stray window on the desktop.
            if (!icon->docked) XUnmapWindow(dpy_, icon->xid);
            // A tray that composites its icons may start watching the window
            // only after our paint on Expose, and then shows it blank with no
            // Expose to follow: paint again now and once more a little later.
            else if (icon_colormap_) {
                PaintIcon(*icon);
                if (repaint_due_ < 0) repaint_due_ = MonotonicMs() + kRepaintAfterMapMs;
            }
            break;
        case ConfigureNotify:
            if (ev.xconfigure.width != icon->width || ev.xconfigure.height != icon->height) {
                icon->width = ev.xconfigure.width;
                icon->height = ev.xconfigure.height;
                PaintIcon(*icon);
            }
            break;
        case Expose:
            if (ev.xexpose.count == 0) PaintIcon(*icon);
            break;
        case EnterNotify:
            if (!icon->tip.empty()) {
                tooltip_for_ = icon->xid;
                tooltip_due_ = MonotonicMs() + kTooltipDelayMs;
            }
            break;
        case LeaveNotify:
            if (tooltip_for_ == icon->xid) HideTooltip();
            break;
        case ButtonPress:
        case ButtonRelease: {
            HideTooltip();
            bool down = ev.type == ButtonPress;
            unsigned b = ev.xbutton.button;
            bool dbl = down && b == icon->last_button && ev.xbutton.time - icon->last_press <= kDoubleClickMs;
            UINT msg = 0;
            switch (b) {
                case Button1: msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP; break;
                case Button2: msg = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP; break;
                case Button3: msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP; break;
                default: break;
            }
            if (down) {
                // A third press starts a new pair.
                icon->last_button = dbl ? 0 : b;
                icon->last_press = ev.xbutton.time;
            }
            if (msg && icon->callback) PostMessage(icon->hwnd, icon->callback, icon->id, static_cast<LPARAM>(msg));
            break;
        }
        case MotionNotify:
            if (icon->callback) PostMessage(icon->hwnd, icon->callback, icon->id, static_cast<LPARAM>(WM_MOUSEMOVE));
            break;
        default:
            break;
    }
    return true;
}

void X11Backend::ShowTooltip(TrayIcon& icon) {
    HideTooltip();
    if (icon.tip.empty() || !icon.docked) return;
    auto font = Font::Get({"MS Sans Serif", -11});
    int w = font->TextWidth(icon.tip) + 8, h = font->CellHeight() + 4;
    Canvas c(w, h, Rgb(0xFF, 0xFF, 0xE1));
    Rect all = c.Bounds();
    c.Fill({0, 0, w, 1}, Rgb(0, 0, 0), all);
    c.Fill({0, h - 1, w, h}, Rgb(0, 0, 0), all);
    c.Fill({0, 0, 1, h}, Rgb(0, 0, 0), all);
    c.Fill({w - 1, 0, w, h}, Rgb(0, 0, 0), all);
    font->DrawText(c, 4, 2, icon.tip, Rgb(0, 0, 0), all);

    // Below the icon, or above it when the tray sits at the bottom; never
    // under the pointer, which would make the icon lose it.
    int ix = 0, iy = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, icon.xid, root_, 0, 0, &ix, &iy, &child);
    int sw = ScreenWidth(), sh = ScreenHeight();
    int x = std::clamp(ix, 0, std::max(0, sw - w));
    int y = iy + icon.height + 2;
    if (y + h > sh) y = std::max(0, iy - h - 2);

    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.save_under = True;
    a.background_pixmap = None;
    a.event_mask = ExposureMask;
    tooltip_ = XCreateWindow(dpy_, root_, x, y, w, h, 0, depth_, InputOutput, visual_,
                             CWOverrideRedirect | CWSaveUnder | CWBackPixmap | CWEventMask, &a);
    tooltip_for_ = icon.xid;
    tooltip_image_ = MakeImage(c.pixels(), w, h);
    XClassHint cls{const_cast<char*>("trezvanik"), const_cast<char*>("Trezvanik")};
    XSetClassHint(dpy_, tooltip_, &cls);
    long type = static_cast<long>(atoms_->net_wm_window_type_tooltip);
    XChangeProperty(dpy_, tooltip_, atoms_->net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    long pid = getpid();
    XChangeProperty(dpy_, tooltip_, atoms_->net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    SetNames(tooltip_, icon.tip);
    XMapRaised(dpy_, tooltip_);
    XFlush(dpy_);
}

void X11Backend::HideTooltip() {
    tooltip_due_ = -1;
    tooltip_for_ = 0;
    if (tooltip_image_) {
        XDestroyImage(tooltip_image_);
        tooltip_image_ = nullptr;
    }
    if (tooltip_) {
        XDestroyWindow(dpy_, tooltip_);
        tooltip_ = 0;
        XFlush(dpy_);
    }
}

}  // namespace trez::x11
