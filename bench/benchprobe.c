/* What desktop_bench.py needs to see on the X display, by listening to the
 * server's events rather than polling the window tree.
 *
 *   benchprobe dock N MS          prints "ready", then, once N windows have
 *                                 been reparented away from the root (docked
 *                                 into the tray): "T XID..." with T the
 *                                 CLOCK_MONOTONIC time in ms of the Nth
 *   benchprobe press X Y BUTTON MS MINW MINH
 *                                 presses there (XTest) and prints the ms until
 *                                 a window of at least MINW x MINH maps on the
 *                                 screen, and its xid; helper windows smaller
 *                                 than that or off the screen do not count
 *   benchprobe geom XID           "x y w h" of a window on the screen
 *   benchprobe close XID          the window manager's close request
 *                                 (WM_DELETE_WINDOW), sent to the window itself
 *   benchprobe key KEYSYM         presses and releases a key (XTest)
" *   benchprobe click X Y          a left click there (XTest)
 *   benchprobe tray MS            waits until the system tray has an owner
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display* dpy;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d, (void)e;
    return 0;
}

static int next_event(XEvent* ev, double deadline) {
    while (!XPending(dpy)) {
        int left = (int)(deadline - now_ms());
        if (left <= 0) return 0;
        struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, left);
    }
    XNextEvent(dpy, ev);
    return 1;
}

static int dock(int n, int ms) {
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    Window seen[256];
    int count = 0;
    double deadline = now_ms() + ms;
    XEvent ev;
    while (count < n && next_event(&ev, deadline)) {
        /* Reported to the old parent: the root loses a top-level window to
         * the tray's socket. */
        if (ev.type == ReparentNotify && ev.xreparent.event == root && ev.xreparent.parent != root && count < 256)
            seen[count++] = ev.xreparent.window;
    }
    if (count < n) {
        fprintf(stderr, "benchprobe: %d of %d docked\n", count, n);
        return 1;
    }
    printf("%.3f", now_ms());
    for (int i = 0; i < count; ++i) printf(" 0x%lx", seen[i]);
    printf("\n");
    return 0;
}

static int on_screen(Window w, int minw, int minh) {
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    if (!XGetWindowAttributes(dpy, w, &a)) return 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return a.width >= minw && a.height >= minh && x >= 0 && y >= 0;
}

static int press(int x, int y, unsigned button, int ms, int minw, int minh) {
    Window root = DefaultRootWindow(dpy);
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    double t0 = now_ms(), t = 0;
    XTestFakeButtonEvent(dpy, button, True, 0);
    XFlush(dpy);
    XEvent ev;
    Window found = 0;
    while (!found && next_event(&ev, t0 + ms))
        if (ev.type == MapNotify) {
            t = now_ms();
            if (on_screen(ev.xmap.window, minw, minh)) found = ev.xmap.window;
        }
    XTestFakeButtonEvent(dpy, button, False, 0);
    XSync(dpy, False);
    if (!found) return 1;
    printf("%.3f 0x%lx\n", t - t0, found);
    return 0;
}

static int geom(Window w) {
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    if (!XGetWindowAttributes(dpy, w, &a)) return 1;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    printf("%d %d %d %d\n", x, y, a.width, a.height);
    return 0;
}

static int close_window(Window w) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
    return 0;
}

static int key(const char* name) {
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name));
    if (!code) return 1;
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XSync(dpy, False);
    return 0;
}

static int click(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
    return 0;
}

static int tray(int ms) {
    Atom sel = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    double deadline = now_ms() + ms;
    while (XGetSelectionOwner(dpy, sel) == None) {
        if (now_ms() > deadline) return 1;
        struct timespec ts = {0, 5000000};
        nanosleep(&ts, NULL);
    }
    return 0;
}

int main(int argc, char** argv) {
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "benchprobe: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const char* cmd = argc > 1 ? argv[1] : "";
#define NUM(i) strtol(argv[i], NULL, 0)
    int rc = 2;
    if (!strcmp(cmd, "dock") && argc == 4) rc = dock(NUM(2), NUM(3));
    else if (!strcmp(cmd, "press") && argc == 8) rc = press(NUM(2), NUM(3), NUM(4), NUM(5), NUM(6), NUM(7));
    else if (!strcmp(cmd, "geom") && argc == 3) rc = geom(NUM(2));
    else if (!strcmp(cmd, "close") && argc == 3) rc = close_window(NUM(2));
    else if (!strcmp(cmd, "key") && argc == 3) rc = key(argv[2]);
    else if (!strcmp(cmd, "click") && argc == 4) rc = click(NUM(2), NUM(3));
    else if (!strcmp(cmd, "tray") && argc == 3) rc = tray(NUM(2));
    else fprintf(stderr, "benchprobe: unknown command\n");
    XCloseDisplay(dpy);
    return rc;
}
