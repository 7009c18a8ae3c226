#include "platform/x11/xembed_tray.h"
#include "platform/posix/monotonic_clock.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>
#include <new>
#include <utility>

namespace trez::x11 {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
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

struct XembedTray::Icon : freedesktop::TrayRecord {
    using freedesktop::TrayRecord::TrayRecord;
    Window xid = 0;
    bool docked = false;
    int redocks = 0;  // asked again after a hand-back, since the owner changed
    std::int64_t redock_due = -1;  // when to ask again after a pause
    int width = 0, height = 0;  // what the tray gave
    // Scaled picture for the current size, drawn through its mask.
    XImage* scaled = nullptr;
    // The opaque pixels as runs: a 1-bit pixmap would make Xlib load the
    // cursor library for nothing.
    std::vector<XRectangle> mask;
    int scaled_side = 0;
    // Double clicks are told apart on the server's clock.
    Time last_press = 0;
    unsigned last_button = 0;
};

XembedTray::XembedTray(const Connection& c, freedesktop::IconMessage post)
    : c_(c), post_(std::move(post)), icon_visual_(c.visual), icon_depth_(c.depth), tooltip_(c) {
    FollowTrayOwner();
}

XembedTray::~XembedTray() {
    tooltip_.Hide();
    for (auto& icon : icons_) DropIconWindow(*icon, true);
    icons_.clear();
    if (icon_gc_) XFreeGC(c_.dpy, icon_gc_);
    if (icon_colormap_) XFreeColormap(c_.dpy, icon_colormap_);
}

XembedTray::Icon* XembedTray::FindIcon(Window xid) {
    if (!xid) return nullptr;
    for (auto& i : icons_)
        if (i->xid == xid) return i.get();
    return nullptr;
}

bool XembedTray::FollowTrayOwner() {
    // Grabbed, so the owner cannot vanish between the look and the select.
    XGrabServer(c_.dpy);
    Window owner = XGetSelectionOwner(c_.dpy, c_.atoms.tray_selection);
    if (owner != None && owner != manager_) XSelectInput(c_.dpy, owner, StructureNotifyMask);
    XUngrabServer(c_.dpy);
    XFlush(c_.dpy);
    if (owner == manager_) return false;
    // The old tray is gone or has been replaced; its icons come back to the
    // root or are destroyed with it, and the events say which.
    if (manager_) tooltip_.Hide();
    manager_ = owner;
    if (owner == None) {
        // No tray: nothing of ours may show, wherever the icons are now (a
        // dying tray may still show them) and whatever comes back late.
        for (auto& icon : icons_) {
            if (icon->xid) XUnmapWindow(c_.dpy, icon->xid);
            icon->docked = false;
            icon->redock_due = -1;
        }
        return false;
    }
    // The new tray gets windows no other tray holds or remembers. A tray that
    // loses the selection hands its icons back to the root late, when the
    // new one may have taken them already: each would dock, vanish and dock
    // again as a new window, and every such hand-back is a chance to lose it.
    // The old tray just sees its icons go, as when a program ends.
    for (auto& icon : icons_) DropIconWindow(*icon, true);
    UseTrayVisual(owner);
    for (auto& icon : icons_) {
        icon->redocks = 0;
        icon->redock_due = -1;
        CreateIconWindow(*icon);
        if (icon->xid) RequestDock(*icon);
    }
    return true;
}

void XembedTray::UseTrayVisual(Window owner) {
    // A tray that composites its icons says so with a visual that has alpha;
    // a parent-relative background would leave it stale pixels to show.
    Visual* visual = c_.visual;
    int depth = c_.depth;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c_.dpy, owner, c_.atoms.tray_visual, 0, 1, False, XA_VISUALID, &type, &format, &n, &after,
                           &data) == Success &&
        data && type == XA_VISUALID && format == 32 && n == 1) {
        XVisualInfo want{};
        want.visualid = static_cast<VisualID>(reinterpret_cast<unsigned long*>(data)[0]);
        want.screen = c_.screen;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(c_.dpy, VisualIDMask | VisualScreenMask, &want, &count);
        if (found && count > 0 && found->depth == 32 && found->c_class == TrueColor &&
            (found->red_mask | found->green_mask | found->blue_mask) != 0xFFFFFFFFul) {
            visual = found->visual;
            depth = found->depth;
        }
        if (found) XFree(found);
    }
    if (data) XFree(data);
    if (visual == icon_visual_) return;

    // The caller has dropped every icon window: nothing uses these any more.
    if (icon_gc_) XFreeGC(c_.dpy, icon_gc_);
    if (icon_colormap_) XFreeColormap(c_.dpy, icon_colormap_);
    icon_gc_ = 0;
    icon_colormap_ = 0;
    icon_visual_ = visual;
    icon_depth_ = depth;
    if (visual != c_.visual) icon_colormap_ = XCreateColormap(c_.dpy, c_.root, visual, AllocNone);
}

void XembedTray::RequestDock(Icon& icon) {
    if (!manager_) return;
    SendClientMessage(c_, manager_, NoEventMask, manager_, c_.atoms.tray_opcode,
                      {CurrentTime, kRequestDock, static_cast<long>(icon.xid)});
    XFlush(c_.dpy);
}

void XembedTray::IconHandedBack(Icon& icon) {
    // A tray that lets go (or loses the selection to another) gives its icons
    // back; the one that owns the selection now must take them again. It may
    // still count the window as its own (another tray took it away), so it
    // gets a new one. A tray can hand an icon back over and over, so beyond
    // the first few the icon is asked again later rather than never: it is
    // left undocked only while no tray owns the selection.
    if (FollowTrayOwner() || !manager_) return;
    if (icon.redocks < kQuickRedocks) {
        ++icon.redocks;
        Redock(icon);
        return;
    }
    int doublings = std::min(icon.redocks - kQuickRedocks, 6);
    icon.redocks = std::min(icon.redocks + 1, kQuickRedocks + 6);
    icon.redock_due = posix::MonotonicMs() + std::min(kFirstRedockPauseMs << doublings, kLastRedockPauseMs);
}

void XembedTray::Redock(Icon& icon) {
    icon.redock_due = -1;
    DropIconWindow(icon, true);
    CreateIconWindow(icon);
    if (icon.xid) RequestDock(icon);
}

std::int64_t XembedTray::NextRedock() const {
    std::int64_t due = -1;
    for (const auto& icon : icons_)
        if (icon->redock_due >= 0 && (due < 0 || icon->redock_due < due)) due = icon->redock_due;
    return due;
}

void XembedTray::CreateIconWindow(Icon& icon) {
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
    icon.xid = XCreateWindow(c_.dpy, c_.root, 0, 0, 32, 32, 0, icon_depth_, InputOutput, icon_visual_, mask, &a);
    icon.width = icon.height = 32;
    icon.docked = false;
    if (!icon.xid) return;
    if (icon_colormap_ && !icon_gc_) icon_gc_ = XCreateGC(c_.dpy, icon.xid, 0, nullptr);
    long info_prop[2] = {0, kXembedMapped};
    SetCardinals(c_.dpy, icon.xid, c_.atoms.xembed_info, c_.atoms.xembed_info, info_prop, 2);
    MarkAsOurs(c_, icon.xid);
    // The size the picture is drawn at; trays that size by request read it.
    XSizeHints* size = XAllocSizeHints();
    size->flags = PMinSize | PBaseSize;
    size->min_width = size->min_height = size->base_width = size->base_height = 32;
    XSetWMNormalHints(c_.dpy, icon.xid, size);
    XFree(size);
    SetNames(c_, icon.xid, "trezvanik");
}

void XembedTray::DropIconWindow(Icon& icon, bool destroy) {
    if (tooltip_.Anchor() == icon.xid) tooltip_.Hide();
    if (icon.scaled) XDestroyImage(icon.scaled);
    icon.scaled = nullptr;
    icon.mask.clear();
    icon.scaled_side = 0;
    // The tray notices its embedded window going away and closes the gap.
    if (destroy && icon.xid) XDestroyWindow(c_.dpy, icon.xid);
    icon.xid = 0;
    icon.docked = false;
}

bool XembedTray::Add(const TrayIconInfo& info) {
    auto icon = std::make_unique<Icon>(info);
    CreateIconWindow(*icon);
    if (!icon->xid) return false;
    Icon& ref = *icon;
    icons_.push_back(std::move(icon));
    RequestDock(ref);
    return true;
}

void XembedTray::Delete(HWND hwnd, UINT id) {
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](auto& i) { return i->Is(hwnd, id); });
    if (it == icons_.end()) return;
    DropIconWindow(**it, true);
    icons_.erase(it);
    XFlush(c_.dpy);
}

void XembedTray::Clear() {
    while (!icons_.empty()) Delete(icons_.front()->hwnd, icons_.front()->id);
}

bool XembedTray::AllShown() const {
    return std::all_of(icons_.begin(), icons_.end(), [](const auto& icon) { return icon->docked; });
}

void XembedTray::PaintIcon(Icon& icon) {
    int side = std::clamp(std::min(icon.width, icon.height), 1, kMaxIconSide);
    bool alpha = icon_colormap_ != 0;
    if (!icon.scaled || icon.scaled_side != side) {
        // The new picture is made before the old one goes: if memory runs
        // out, the icon keeps its previous size.
        try {
            Image img = freedesktop::ScaleIcon(icon.image, side);
            XImage* scaled = nullptr;
            std::vector<XRectangle> runs;
            if (alpha) {
                // Premultiplied, with on/off alpha: a transparent pixel is all zero.
                for (Pixel& p : img.pixels) p = (p >> 24) ? (p | 0xFF000000u) : 0;
                scaled = MakeImage(c_, img.pixels, side, side, icon_visual_, icon_depth_);
            } else {
                scaled = MakeImage(c_, img.pixels, side, side);
                // Row by row, left to right: the order the clip is declared in.
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side;) {
                        if ((img.At(x, y) >> 24) == 0) {
                            ++x;
                            continue;
                        }
                        const int start = x;
                        while (x < side && (img.At(x, y) >> 24) != 0) ++x;
                        runs.push_back({static_cast<short>(start), static_cast<short>(y),
                                        static_cast<unsigned short>(x - start), 1});
                    }
            }
            if (!scaled) throw std::bad_alloc();
            if (icon.scaled) XDestroyImage(icon.scaled);
                    icon.scaled = scaled;
            icon.mask = std::move(runs);
            icon.scaled_side = side;
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
            side = icon.scaled_side;
        }
    }
    XClearWindow(c_.dpy, icon.xid);
    if (!icon.scaled) return;
    int ox = (icon.width - side) / 2, oy = (icon.height - side) / 2;
    if (alpha) {
        XPutImage(c_.dpy, icon.xid, icon_gc_, icon.scaled, 0, 0, ox, oy, side, side);
        return;
    }
    // An icon with no opaque pixel shows nothing (no rectangles clip all).
    XSetClipRectangles(c_.dpy, c_.gc, ox, oy, icon.mask.data(), static_cast<int>(icon.mask.size()), YXBanded);
    XPutImage(c_.dpy, icon.xid, c_.gc, icon.scaled, 0, 0, ox, oy, side, side);
    XSetClipMask(c_.dpy, c_.gc, None);
    XSetClipOrigin(c_.dpy, c_.gc, 0, 0);
}

bool XembedTray::HandleEvent(XEvent& ev) {
    if (tooltip_.HandleEvent(ev)) return true;
    if (ev.type == ClientMessage && ev.xclient.window == c_.root && ev.xclient.message_type == c_.atoms.manager) {
        // A tray started (or replaced another): dock with it. The message
        // only says to look; the selection says who owns it now.
        if (static_cast<Atom>(ev.xclient.data.l[1]) == c_.atoms.tray_selection) FollowTrayOwner();
        return true;
    }
    if (ev.type == DestroyNotify && manager_ && ev.xdestroywindow.window == manager_) {
        FollowTrayOwner();
        return true;
    }
    Icon* icon = FindIcon(ev.xany.window);
    if (!icon) return false;
    HandleIconEvent(*icon, ev);
    return true;
}

void XembedTray::HandleIconEvent(Icon& icon, XEvent& ev) {
    switch (ev.type) {
        case DestroyNotify:
            // A tray that dies without a save-set takes our windows with it.
            // Make the icon again and dock it with whoever owns the tray now.
            DropIconWindow(icon, false);
            if (FollowTrayOwner()) break;  // a new owner: every icon made anew
            CreateIconWindow(icon);
            if (icon.xid) RequestDock(icon);
            break;
        case ReparentNotify:
            // Only a tray docks. With none, a new parent is a window
            // manager's frame around an icon a dead tray put back mapped: the
            // unmap has the window manager let go of it.
            icon.docked = manager_ && ev.xreparent.parent != c_.root;
            if (icon.docked) icon.redock_due = -1;
            if (!icon.docked) {
                XUnmapWindow(c_.dpy, icon.xid);
                IconHandedBack(icon);
            }
            break;
        case MapNotify:
            // A tray that went away may hand its icons back mapped: never let
            // one show as a stray window on the desktop.
            if (!icon.docked) XUnmapWindow(c_.dpy, icon.xid);
            // A tray that composites its icons may start watching the window
            // only after our paint on Expose, and then shows it blank with no
            // Expose to follow: paint again now and once more a little later.
            else if (icon_colormap_) {
                PaintIcon(icon);
                if (repaint_due_ < 0) repaint_due_ = posix::MonotonicMs() + kRepaintAfterMapMs;
            }
            break;
        case ConfigureNotify:
            if (ev.xconfigure.width != icon.width || ev.xconfigure.height != icon.height) {
                icon.width = ev.xconfigure.width;
                icon.height = ev.xconfigure.height;
                PaintIcon(icon);
            }
            break;
        case Expose:
            if (ev.xexpose.count == 0) PaintIcon(icon);
            break;
        case EnterNotify:
            if (!icon.tip.empty()) tooltip_.Schedule(icon.xid);
            break;
        case LeaveNotify:
            if (tooltip_.Anchor() == icon.xid) tooltip_.Hide();
            break;
        case ButtonPress:
        case ButtonRelease: {
            tooltip_.Hide();
            bool down = ev.type == ButtonPress;
            unsigned b = ev.xbutton.button;
            bool dbl = down && b == icon.last_button && ev.xbutton.time - icon.last_press <= kDoubleClickMs;
            UINT msg = ButtonMessage(b, down, dbl);
            if (down) {
                // A third press starts a new pair.
                icon.last_button = dbl ? 0 : b;
                icon.last_press = ev.xbutton.time;
            }
            if (msg) icon.Send(post_, msg);
            break;
        }
        case MotionNotify:
            icon.Send(post_, WM_MOUSEMOVE);
            break;
        default:
            break;
    }
}

int XembedTray::TimeoutMs() const {
    std::int64_t due = tooltip_.Due();
    for (std::int64_t other : {repaint_due_, NextRedock()})
        if (other >= 0 && (due < 0 || other < due)) due = other;
    if (due < 0) return -1;
    return static_cast<int>(std::clamp<std::int64_t>(due - posix::MonotonicMs(), 0, 60000));
}

void XembedTray::RunTimers() {
    std::int64_t now = posix::MonotonicMs();
    for (auto& icon : icons_)
        if (icon->redock_due >= 0 && now >= icon->redock_due) {
            if (manager_ && !icon->docked) Redock(*icon);
            icon->redock_due = -1;
        }
    if (repaint_due_ >= 0 && now >= repaint_due_) {
        repaint_due_ = -1;
        for (auto& icon : icons_)
            if (icon->docked) PaintIcon(*icon);
    }
    if (tooltip_.Due() < 0 || now < tooltip_.Due()) return;
    Icon* icon = FindIcon(tooltip_.Anchor());
    tooltip_.Hide();
    if (icon) ShowTooltip(*icon);
}

void XembedTray::ShowTooltip(Icon& icon) {
    if (icon.tip.empty() || !icon.docked) return;
    tooltip_.Show(icon.xid, icon.height, icon.tip);
}

}  // namespace trez::x11
