// A hostile X client for the fault tests: events no honest server or tray
// would send, and a tray that gives its icons absurd sizes.
//
//   x11hostile structure XID            synthetic ReparentNotify (to the root),
//                                       MapNotify, UnmapNotify, DestroyNotify
//                                       and a 65535 x 65535 ConfigureNotify
//   x11hostile flood XID N SEED         N client messages of every format with
//                                       tray, XEmbed and random types and data
//   x11hostile fake-tray SIDE [BOUNCES [LETGO_MS]]
//                                       owns the tray selection and docks every
//                                       icon at SIDE x SIDE until killed; the
//                                       first BOUNCES it hands straight back.
//                                       With LETGO_MS, once another tray takes
//                                       the selection, it hands every icon it
//                                       took back to the root LETGO_MS later,
//                                       wherever the icon is by then (as
//                                       trayer does)
//   x11hostile dying-tray SIDE LETGO_MS docks every icon at SIDE x SIDE; on
//                                       SIGTERM gives up the tray (its
//                                       selection window goes), then LETGO_MS
//                                       later puts every icon back on the
//                                       root mapped, and ends
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

Display* dpy = nullptr;

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

Atom A(const char* name) { return XInternAtom(dpy, name, False); }

// With no event mask the event goes to the window's creator only: the
// program, not the tray that embeds its icons.
void Send(Window to, long mask, XEvent& ev) {
    ev.xany.send_event = True;
    XSendEvent(dpy, to, False, mask, &ev);
}

int Structure(Window w) {
    Window root = DefaultRootWindow(dpy);
    XEvent ev{};
    ev.xreparent.type = ReparentNotify;
    ev.xreparent.event = ev.xreparent.window = w;
    ev.xreparent.parent = root;
    Send(w, NoEventMask, ev);
    ev = {};
    ev.xmap.type = MapNotify;
    ev.xmap.event = ev.xmap.window = w;
    Send(w, NoEventMask, ev);
    ev = {};
    ev.xunmap.type = UnmapNotify;
    ev.xunmap.event = ev.xunmap.window = w;
    Send(w, NoEventMask, ev);
    ev = {};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = ev.xconfigure.window = w;
    ev.xconfigure.width = ev.xconfigure.height = 65535;
    Send(w, NoEventMask, ev);
    ev = {};
    ev.xdestroywindow.type = DestroyNotify;
    ev.xdestroywindow.event = ev.xdestroywindow.window = w;
    Send(w, NoEventMask, ev);
    XSync(dpy, False);
    return 0;
}

int Flood(Window w, long count, unsigned seed) {
    std::mt19937 rng(seed);
    const Atom protocols = A("WM_PROTOCOLS"), del = A("WM_DELETE_WINDOW");
    const Atom types[] = {A("_XEMBED"), A("_NET_SYSTEM_TRAY_OPCODE"), A("MANAGER"), protocols, A("_NET_WM_STATE"),
                          A("_NET_SYSTEM_TRAY_S0"), None, 0x7FFFFFFF};
    const int formats[] = {8, 16, 32, 0, 7, 33};
    Window root = DefaultRootWindow(dpy);
    for (long i = 0; i < count; ++i) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = (i % 4 == 3) ? root : w;
        ev.xclient.message_type = (rng() % 5 == 0) ? static_cast<Atom>(rng()) : types[rng() % std::size(types)];
        ev.xclient.format = formats[rng() % std::size(formats)];
        for (long& l : ev.xclient.data.l) l = static_cast<long>(rng() % 3 == 0 ? rng() % 8 : rng());
        // A real close request would end the program, as it should.
        if (ev.xclient.message_type == protocols && static_cast<Atom>(ev.xclient.data.l[0]) == del)
            ev.xclient.data.l[0] = 0;
        Send(ev.xclient.window, ev.xclient.window == root ? StructureNotifyMask | SubstructureNotifyMask : 0, ev);
        if (i % 256 == 0) XSync(dpy, False);
    }
    XSync(dpy, False);
    return 0;
}

volatile std::sig_atomic_t stop = 0;

// A well-formed 32-bit client message about `w`, its data in order.
XEvent Message(Window w, const char* type, std::initializer_list<long> data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = A(type);
    ev.xclient.format = 32;
    std::copy(data.begin(), data.end(), ev.xclient.data.l);
    return ev;
}

// What every tray does with a dock request: the icon into the tray, at its
// slot, mapped, and told so.
void Embed(Window icon, Window tray, int slot, int side) {
    XReparentWindow(dpy, icon, tray, 40 * slot, 4);
    XResizeWindow(dpy, icon, side, side);
    XMapWindow(dpy, icon);
    // XEMBED_EMBEDDED_NOTIFY (0), naming the embedder.
    XEvent n = Message(icon, "_XEMBED", {CurrentTime, 0, 0, static_cast<long>(tray)});
    XSendEvent(dpy, icon, False, NoEventMask, &n);
}

// Owns the tray selection through `owner` and says so to every client.
bool TakeSelection(Atom selection, Window owner) {
    XSetSelectionOwner(dpy, selection, owner, CurrentTime);
    if (XGetSelectionOwner(dpy, selection) != owner) return false;
    Window root = DefaultRootWindow(dpy);
    XEvent m = Message(root, "MANAGER", {CurrentTime, static_cast<long>(selection), static_cast<long>(owner)});
    XSendEvent(dpy, root, False, StructureNotifyMask, &m);
    XFlush(dpy);
    return true;
}

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int FakeTray(int side, long bounces, long letgo_ms) {
    std::signal(SIGTERM, [](int) { stop = 1; });
    const int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    const Atom selection = A(("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
    const Atom opcode = A("_NET_SYSTEM_TRAY_OPCODE");
    Window tray = XCreateSimpleWindow(dpy, root, 0, 0, 400, 40, 0, 0, 0xC0C0C0);
    XSelectInput(dpy, tray, SubstructureNotifyMask);
    XMapWindow(dpy, tray);
    if (!TakeSelection(selection, tray)) return 1;
    int docked = 0;
    std::vector<Window> taken;
    double letgo_at = -1;
    bool lost = false;
    while (!stop) {
        if (letgo_at >= 0 && NowMs() >= letgo_at) {
            // Late, by the window it took: another tray may hold it now.
            for (Window icon : taken) {
                XUnmapWindow(dpy, icon);
                XReparentWindow(dpy, icon, root, 0, 0);
            }
            taken.clear();
            letgo_at = -1;
            XFlush(dpy);
        }
        if (!XPending(dpy)) {
            usleep(1000);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == SelectionClear && ev.xselectionclear.selection == selection) {
            if (letgo_ms >= 0) letgo_at = NowMs() + static_cast<double>(letgo_ms);
            lost = true;
            continue;
        }
        // Requests that come after the selection went are not for this tray.
        if (lost || ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) continue;
        Window icon = static_cast<Window>(ev.xclient.data.l[2]);
        // In the save-set, so the icons outlive this tray, as with trayer.
        XAddToSaveSet(dpy, icon);
        Embed(icon, tray, docked++, side);
        if (bounces > 0) {
            // As a tray does that loses a race for the icon to another.
            --bounces;
            --docked;
            XUnmapWindow(dpy, icon);
            XReparentWindow(dpy, icon, root, 0, 0);
            XRemoveFromSaveSet(dpy, icon);
        } else {
            taken.push_back(icon);
        }
        XFlush(dpy);
    }
    return 0;
}

int DyingTray(int side, long letgo_ms) {
    std::signal(SIGTERM, [](int) { stop = 1; });
    const int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    const Atom selection = A(("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
    const Atom opcode = A("_NET_SYSTEM_TRAY_OPCODE");
    // As the hosts do: the selection on a window of its own, the icons in the
    // panel, which outlives it for a while.
    Window owner = XCreateSimpleWindow(dpy, root, -1, -1, 1, 1, 0, 0, 0);
    Window tray = XCreateSimpleWindow(dpy, root, 0, 0, 400, 40, 0, 0, 0xC0C0C0);
    XMapWindow(dpy, tray);
    if (!TakeSelection(selection, owner)) return 1;
    std::vector<Window> taken;
    while (!stop) {
        if (!XPending(dpy)) {
            usleep(1000);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) continue;
        Window icon = static_cast<Window>(ev.xclient.data.l[2]);
        XAddToSaveSet(dpy, icon);
        Embed(icon, tray, static_cast<int>(taken.size()), side);
        taken.push_back(icon);
        XFlush(dpy);
    }
    XDestroyWindow(dpy, owner);
    XSync(dpy, False);
    usleep(static_cast<useconds_t>(letgo_ms) * 1000);
    // Back on the root and mapped, as a save-set leaves them, but late.
    for (Window icon : taken) {
        XReparentWindow(dpy, icon, root, 0, 0);
        XMapWindow(dpy, icon);
    }
    XSync(dpy, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11hostile: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const std::string cmd = argc > 1 ? argv[1] : "";
    auto num = [&](int i) { return i < argc ? std::strtol(argv[i], nullptr, 0) : 0L; };
    int rc = 2;
    if (cmd == "structure" && argc == 3) rc = Structure(static_cast<Window>(num(2)));
    else if (cmd == "flood" && argc == 5) rc = Flood(static_cast<Window>(num(2)), num(3), static_cast<unsigned>(num(4)));
    else if (cmd == "fake-tray" && argc >= 3 && argc <= 5) rc = FakeTray(static_cast<int>(num(2)), num(3), argc == 5 ? num(4) : -1);
    else if (cmd == "dying-tray" && argc == 4) rc = DyingTray(static_cast<int>(num(2)), num(3));
    else std::fprintf(stderr, "x11hostile: unknown command\n");
    XCloseDisplay(dpy);
    return rc;
}
