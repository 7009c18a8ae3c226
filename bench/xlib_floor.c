/* The floor on this protocol: a client that docks N blank icons into the
 * system tray and does nothing else. It asks the server what any tray client
 * must (one batch of atoms, the tray's owner) and blocks until it is killed.
 *
 *   xlib_floor [N]      N icons, 8 by default */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 8;
    if (n < 1 || n > 64) return 2;
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) return 1;
    char* names[] = {"_NET_SYSTEM_TRAY_S0", "_NET_SYSTEM_TRAY_OPCODE", "_XEMBED_INFO", "_NET_WM_PID"};
    Atom a[4];
    XInternAtoms(dpy, names, 4, False, a);
    Window tray = XGetSelectionOwner(dpy, a[0]);
    if (!tray) return 1;
    Window root = DefaultRootWindow(dpy);
    long info[2] = {0, 1 /* XEMBED_MAPPED */}, pid = getpid();
    for (int i = 0; i < n; ++i) {
        XSetWindowAttributes wa;
        wa.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
        Window w = XCreateWindow(dpy, root, 0, 0, 32, 32, 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &wa);
        XChangeProperty(dpy, w, a[2], a[2], 32, PropModeReplace, (unsigned char*)info, 2);
        XChangeProperty(dpy, w, a[3], XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&pid, 1);
        XEvent ev = {0};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = tray;
        ev.xclient.message_type = a[1];
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = 0; /* SYSTEM_TRAY_REQUEST_DOCK */
        ev.xclient.data.l[2] = (long)w;
        XSendEvent(dpy, tray, False, NoEventMask, &ev);
    }
    XFlush(dpy);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}
