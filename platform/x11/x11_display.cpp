/*
 * Gives the X11 code its shared groundwork: a Connection gathers the screen's defaults, a graphics
 * context and the interned atoms, and the helpers below take it to write window properties, send
 * client messages and build images. The atoms must be resolved before any helper that uses them
 * runs, which building the Connection first ensures. Requests here are only queued, so flushing is
 * left to the caller. The last two functions need no connection: one maps mouse buttons, the other
 * reports lost events.
 */
#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/core/codepage.h"

namespace trez::x11 {

Atoms::Atoms(Display* d, int screen) {
    // Both selection names end in the screen number, so on screen 1 the member wm_s0 holds the
    // atom of "WM_S1". The strings must outlive the table, which keeps only their c_str()
    // pointers.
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
    // False creates the names the server does not know yet, so an atom is valid even before a tray
    // or window manager has used it.
    XInternAtoms(d, names, n, False, atoms);
    for (int i = 0; i < n; ++i) *table[i].second = atoms[i];
}

// The order matters: the context is made on root, which needs screen. There is no destructor here;
// X11Backend's frees gc and closes the display.
Connection::Connection(Display* display)
    : dpy(display),
      screen(DefaultScreen(display)),
      root(RootWindow(display, screen)),
      visual(DefaultVisual(display, screen)),
      depth(DefaultDepth(display, screen)),
      gc(XCreateGC(display, root, 0, nullptr)),
      atoms(display, screen) {}

// Xlib reads format 32 data as an array of C longs even where a long has 64 bits, hence the
// parameter type; n counts elements, not bytes.
void SetCardinals(Display* d, Window w, Atom prop, Atom type, const long* data, int n) {
    XChangeProperty(d, w, prop, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), n);
}

void SendClientMessage(const Connection& c, Window to, long mask, Window about, Atom type,
                       std::initializer_list<long> data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = about;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    // Format 32 carries five words; a sixth or later value is dropped.
    int i = 0;
    for (long word : data)
        if (i < 5) ev.xclient.data.l[i++] = word;
    XSendEvent(c.dpy, to, False, mask, &ev);
}

void MarkAsOurs(const Connection& c, Window w) {
    XClassHint cls{const_cast<char*>("trezvanik"), const_cast<char*>("Trezvanik")};
    XSetClassHint(c.dpy, w, &cls);
    long pid = getpid();
    SetCardinals(c.dpy, w, c.atoms.net_wm_pid, XA_CARDINAL, &pid, 1);
}

void SetNames(const Connection& c, Window w, std::string_view cp1252) {
    // Property lengths are in bytes of the converted text, which can exceed the caption's length,
    // as one accented letter becomes two bytes.
    std::string utf8 = Cp1252ToUtf8(cp1252);
    XChangeProperty(c.dpy, w, c.atoms.net_wm_name, c.atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // WM_NAME for older tools, in the locale-independent form; written
    // directly, as Xlib's text-list conversion would load its locale tables
    // for an identity.
    XChangeProperty(c.dpy, w, XA_WM_NAME, c.atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

XImage* MakeImage(const Connection& c, const std::vector<Pixel>& pixels, int width, int height) {
    return MakeImage(c, pixels, width, height, c.visual, c.depth);
}

XImage* MakeImage(const Connection& c, const std::vector<Pixel>& pixels, int width, int height, Visual* visual,
                  int depth) {
    // Allocated with malloc because XDestroyImage later releases it with free, so the caller owns
    // one object. Four bytes a pixel also covers visuals with smaller pixels: at 16 bits, a row of
    // 3 pads to 8 bytes of the 12 reserved.
    auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!data) return nullptr;
    XImage* img = XCreateImage(c.dpy, visual, depth, ZPixmap, 0, data, width, height, 32, 0);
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
        // Copied by rows, as the image's stride is Xlib's choice while the source is packed;
        // pixels must hold at least width * height entries.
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
    // Moves an 8-bit value into a mask by keeping its top bits. For mask 0xF800 the shift is 11
    // and the width 5, so 0xFF becomes 0x1F and then 0xF800.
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

// A release gives the same message whatever double_click says. X counts the middle button as 2 and
// the right one as 3.
UINT ButtonMessage(unsigned button, bool down, bool double_click) {
    switch (button) {
        case Button1: return down ? (double_click ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        case Button2: return down ? (double_click ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
        case Button3: return down ? (double_click ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        default: return 0;
    }
}

void ReportOutOfMemory() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "trezvanik: out of memory for a window-system event; going on as before\n");
}

}  // namespace trez::x11
