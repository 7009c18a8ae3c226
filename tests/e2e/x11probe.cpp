// Looks at an X display the way the end-to-end tests and benchmarks need and
// the command-line tools cannot: the tray selection, docked icons of one
// process, a window's geometry over time, the time from a press to a map.
//
//   x11probe tray-owner
//   x11probe icons PID                  docked, viewable icons: "xid x y w h"
//                                       (PID 0: of any client)
//   x11probe visible PID                every viewable window of the process
//   x11probe wm-close XID               the close request a user gives through
//                                       the window manager (_NET_CLOSE_WINDOW)
//   x11probe watch XID MS HEIGHT        "ms x y w h" per change until HEIGHT
//   x11probe watch-next MS HEIGHT [NAME]
//                                       the next top-level window mapped: "ms w h"
//                                       from its mapping to each size change,
//                                       until HEIGHT (with NAME: the next one,
//                                       override-redirect too, named so)
//   x11probe wait-docked N MS           waits for N docked icons of any client;
//                                       prints the monotonic clock then, in ms
//   x11probe press-to-map X Y BUTTON MS [any]
//                                       press there; ms until a window maps
//                                       (with "any", popup menus count too)
//   x11probe takeover PID N QUIET_MS MS
//                                       prints "ready", waits for another tray
//                                       to take the selection, then follows
//                                       PID's icons until N are in the new
//                                       tray and nothing moves for QUIET_MS:
//                                       "settled MS first MS handed K since T"
//                                       (ms after the selection changed hands
//                                       at T on the monotonic clock; K icons
//                                       left the new tray once in it)
//   x11probe send-click XID BUTTON      a press and release sent to the window
//                                       only: no input device moves, so
//                                       clients that follow the pointer
//                                       (screen readers) hear nothing
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

Display* dpy = nullptr;

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

bool CardinalProp(Window w, const char* name, long& out) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Atom prop = XInternAtom(dpy, name, False);
    if (XGetWindowProperty(dpy, w, prop, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data) != Success)
        return false;
    bool ok = data && n >= 1 && format == 32;
    if (ok) out = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return ok;
}

bool HasProp(Window w, const char* name) {
    long v = 0;
    return CardinalProp(w, name, v);
}

void Walk(Window w, std::vector<Window>& out) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(kids[i]);
        Walk(kids[i], out);
    }
    if (kids) XFree(kids);
}

int TrayOwner() {
    std::string sel = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, sel.c_str(), False));
    std::printf("0x%lx\n", owner);
    return 0;
}

int Icons(long pid) {
    Window root = DefaultRootWindow(dpy);
    std::vector<Window> all;
    Walk(root, all);
    struct Row {
        Window w;
        int x, y, width, height;
    };
    std::vector<Row> rows;
    for (Window w : all) {
        long p = 0;
        if (!HasProp(w, "_XEMBED_INFO")) continue;
        if (pid != 0 && (!CardinalProp(w, "_NET_WM_PID", p) || p != pid)) continue;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) continue;
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &kids, &n)) continue;
        if (kids) XFree(kids);
        if (parent == root) continue;  // not docked
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
        rows.push_back({w, x, y, a.width, a.height});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    for (const Row& r : rows) std::printf("0x%lx %d %d %d %d\n", r.w, r.x, r.y, r.width, r.height);
    return 0;
}

int DockedCount() {
    Window root = DefaultRootWindow(dpy);
    std::vector<Window> all;
    Walk(root, all);
    int n = 0;
    for (Window w : all) {
        XWindowAttributes a{};
        if (!HasProp(w, "_XEMBED_INFO") || !XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) continue;
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned k = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &kids, &k)) continue;
        if (kids) XFree(kids);
        if (parent != root) ++n;
    }
    return n;
}

int WaitDocked(int n, int ms) {
    double deadline = NowMs() + ms;
    while (DockedCount() < n) {
        if (NowMs() > deadline) return 1;
        timespec ts{0, 500000};
        nanosleep(&ts, nullptr);
    }
    std::printf("%.2f\n", NowMs());
    return 0;
}

int Visible(long pid) {
    std::vector<Window> all;
    Walk(DefaultRootWindow(dpy), all);
    for (Window w : all) {
        long p = 0;
        XWindowAttributes a{};
        if (CardinalProp(w, "_NET_WM_PID", p) && p == pid && XGetWindowAttributes(dpy, w, &a) &&
            a.map_state == IsViewable)
            std::printf("0x%lx\n", w);
    }
    return 0;
}

int WmClose(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 2;  // from a pager or task bar: a user's request
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy, False);
    return 0;
}

int SendClick(Window w, unsigned button) {
    // A time of its own for each click: two at the same time would be a
    // double click, which the program ignores.
    const Time now = static_cast<Time>(NowMs());
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.window = w;
        ev.xbutton.root = DefaultRootWindow(dpy);
        ev.xbutton.x = ev.xbutton.y = 4;
        ev.xbutton.button = button;
        ev.xbutton.same_screen = True;
        ev.xbutton.time = now;
        XSendEvent(dpy, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XSync(dpy, False);
    return 0;
}

bool WaitEvent(XEvent& ev, double deadline) {
    while (!XPending(dpy)) {
        int left = static_cast<int>(deadline - NowMs());
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, left);
    }
    XNextEvent(dpy, &ev);
    return true;
}

int Watch(Window w, int ms, int height) {
    XSelectInput(dpy, w, StructureNotifyMask);
    XSync(dpy, False);
    double t0 = NowMs(), deadline = t0 + ms;
    Window root = DefaultRootWindow(dpy);
    int last_w = -1, last_h = -1, last_x = -1, last_y = -1;
    auto report = [&] {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, w, &a)) return false;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
        if (a.width != last_w || a.height != last_h || x != last_x || y != last_y) {
            std::printf("%.1f %d %d %d %d\n", NowMs() - t0, x, y, a.width, a.height);
            std::fflush(stdout);
            last_w = a.width, last_h = a.height, last_x = x, last_y = y;
        }
        return a.height == height;
    };
    if (report()) return 0;
    XEvent ev;
    while (WaitEvent(ev, deadline))
        if (ev.type == ConfigureNotify && report()) return 0;
    return 1;
}

bool NamedLike(Window w, const char* prefix) {
    char* name = nullptr;
    bool ok = XFetchName(dpy, w, &name) && name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    if (name) XFree(name);
    return ok;
}

int WatchNext(int ms, int height, const char* name) {
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    double deadline = NowMs() + ms, t0 = 0;
    Window target = 0;
    int last_h = -1;
    XEvent ev;
    while (WaitEvent(ev, deadline)) {
        if (!target && ev.type == MapNotify &&
            (name ? NamedLike(ev.xmap.window, name) : !ev.xmap.override_redirect)) {
            target = ev.xmap.window;
            t0 = NowMs();
            XWindowAttributes a{};
            XGetWindowAttributes(dpy, target, &a);
            last_h = a.height;
            std::printf("0.0 %d %d\n", a.width, a.height);
        } else if (target && ev.type == ConfigureNotify && ev.xconfigure.window == target &&
                   ev.xconfigure.height != last_h) {
            last_h = ev.xconfigure.height;
            std::printf("%.1f %d %d\n", NowMs() - t0, ev.xconfigure.width, last_h);
        }
        if (target && last_h == height) return 0;
    }
    return 1;
}

bool IconOf(Window w, long pid) {
    long p = 0;
    return HasProp(w, "_XEMBED_INFO") && CardinalProp(w, "_NET_WM_PID", p) && p == pid;
}

Window ParentOf(Window w) {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    return parent;
}

// Events, not polling: an icon that a tray takes and another takes away
// again within a millisecond still counts as handed back.
int Takeover(long pid, int want, int quiet_ms, int ms) {
    Window root = DefaultRootWindow(dpy);
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    Atom sel = XInternAtom(dpy, name.c_str(), False);
    // Every client's windows share the server's resource mask (Xlib keeps
    // it in this field and has no call for it): the bits above it say which
    // client made a window.
    const XID client_bits = ~static_cast<XID>(reinterpret_cast<_XPrivDisplay>(dpy)->private4);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    std::map<Window, Window> icons;  // ours: window -> parent
    std::vector<Window> unsure;      // made at the root, not yet known as ours
    auto follow = [&](Window w) {
        XSelectInput(dpy, w, StructureNotifyMask);
        if (Window parent = ParentOf(w)) icons[w] = parent;
    };
    std::vector<Window> all;
    Walk(root, all);
    for (Window w : all)
        if (IconOf(w, pid)) follow(w);
    const Window before = XGetSelectionOwner(dpy, sel);
    std::printf("ready\n");
    std::fflush(stdout);
    Window owner = 0;
    double t0 = 0, first = -1, last = 0, deadline = NowMs() + ms;
    int handed = 0, last_in = -1;
    auto in_new = [&](Window parent) { return owner && parent != root && (parent & client_bits) == (owner & client_bits); };
    for (;;) {
        XEvent ev;
        bool got = WaitEvent(ev, std::min(deadline, NowMs() + 1));
        if (got) {
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
                XSelectInput(dpy, ev.xcreatewindow.window, StructureNotifyMask);
                unsure.push_back(ev.xcreatewindow.window);
            } else if (ev.type == ReparentNotify && ev.xreparent.event == ev.xreparent.window) {
                auto it = icons.find(ev.xreparent.window);
                if (it != icons.end()) {
                    if (t0 && in_new(it->second) && !in_new(ev.xreparent.parent)) {
                        ++handed;
                        std::printf("%.1f 0x%lx handed back\n", NowMs() - t0, it->first);
                    }
                    it->second = ev.xreparent.parent;
                }
            } else if (ev.type == DestroyNotify && ev.xdestroywindow.event == ev.xdestroywindow.window) {
                icons.erase(ev.xdestroywindow.window);
                unsure.erase(std::remove(unsure.begin(), unsure.end(), ev.xdestroywindow.window), unsure.end());
            }
        }
        // Properties come after the window: look again until they are there.
        for (size_t i = 0; i < unsure.size();) {
            if (IconOf(unsure[i], pid)) {
                follow(unsure[i]);
                unsure.erase(unsure.begin() + i);
            } else {
                ++i;
            }
        }
        double now = NowMs();
        if (!owner) {
            Window o = XGetSelectionOwner(dpy, sel);
            if (o != None && o != before) {
                owner = o;
                t0 = last = now;
            }
        }
        int in = 0;
        for (auto& [w, parent] : icons) in += in_new(parent);
        if (owner && in != last_in) {
            std::printf("%.1f %d in the new tray\n", now - t0, in);
            if (first < 0 && in > 0) first = now - t0;
            last_in = in;
            last = now;
        }
        if (owner && in == want && now - last >= quiet_ms) {
            std::printf("settled %.1f first %.1f handed %d since %.1f\n", last - t0, first, handed, t0);
            return 0;
        }
        if (now > deadline) {
            std::printf("timeout: %d in the new tray, handed %d\n", last_in, handed);
            return 1;
        }
    }
}

using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

int PressToMap(int x, int y, unsigned button, int ms, bool any) {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "x11probe: libXtst.so.6 is needed\n");
        return 2;
    }
    auto fake_button = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
    auto fake_motion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
    Window root = DefaultRootWindow(dpy);
    fake_motion(dpy, -1, x, y, 0);
    XSync(dpy, False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    double t0 = NowMs();
    fake_button(dpy, button, True, 0);
    XFlush(dpy);
    XEvent ev;
    int rc = 1;
    while (WaitEvent(ev, t0 + ms))
        if (ev.type == MapNotify && (any || !ev.xmap.override_redirect)) {
            std::printf("%.2f 0x%lx\n", NowMs() - t0, ev.xmap.window);
            rc = 0;
            break;
        }
    fake_button(dpy, button, False, 0);
    XSync(dpy, False);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11probe: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    std::string cmd = argc > 1 ? argv[1] : "";
    auto num = [&](int i) { return i < argc ? std::strtol(argv[i], nullptr, 0) : 0L; };
    int rc = 2;
    if (cmd == "tray-owner") rc = TrayOwner();
    else if (cmd == "icons" && argc == 3) rc = Icons(num(2));
    else if (cmd == "visible" && argc == 3) rc = Visible(num(2));
    else if (cmd == "send-click" && argc == 4) rc = SendClick(static_cast<Window>(num(2)), static_cast<unsigned>(num(3)));
    else if (cmd == "wm-close" && argc == 3) rc = WmClose(static_cast<Window>(num(2)));
    else if (cmd == "watch" && argc == 5) rc = Watch(static_cast<Window>(num(2)), num(3), num(4));
    else if (cmd == "watch-next" && (argc == 4 || argc == 5)) rc = WatchNext(num(2), num(3), argc == 5 ? argv[4] : nullptr);
    else if (cmd == "takeover" && argc == 6) rc = Takeover(num(2), num(3), num(4), num(5));
    else if (cmd == "wait-docked" && argc == 4) rc = WaitDocked(num(2), num(3));
    else if (cmd == "press-to-map" && (argc == 6 || argc == 7))
        rc = PressToMap(num(2), num(3), num(4), num(5), argc == 7 && std::string(argv[6]) == "any");
    else std::fprintf(stderr, "x11probe: unknown command\n");
    XCloseDisplay(dpy);
    return rc;
}
