// The display connection and what every part of the X11 backend does with
// it the same way: the atoms, marking a window as the program's, naming it,
// turning pixels into an image and the mouse buttons.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/core/image.h"
#include "platform/core/wintypes.h"

namespace trez::x11 {

struct Atoms {
    Atoms(Display* d, int screen);
    Atom wm_protocols, wm_delete_window, wm_s0;
    Atom utf8_string, net_wm_name, net_wm_icon, net_wm_pid;
    Atom net_wm_state, net_wm_state_above, net_wm_state_skip_taskbar, net_wm_state_skip_pager;
    Atom net_wm_window_type, net_wm_window_type_dialog, net_wm_window_type_normal, net_wm_window_type_tooltip;
    Atom motif_wm_hints, net_active_window;
    Atom tray_selection, tray_opcode, tray_visual, manager, xembed, xembed_info;
};

// The screen the program's windows are made on; the backend owns it.
struct Connection {
    explicit Connection(Display* display);
    Display* dpy;
    int screen;
    Window root;
    Visual* visual;
    int depth;
    GC gc;  // for the screen's depth
    Atoms atoms;

    int Width() const { return DisplayWidth(dpy, screen); }
    int Height() const { return DisplayHeight(dpy, screen); }
    bool WindowManagerRunning() const { return XGetSelectionOwner(dpy, atoms.wm_s0) != None; }
};

void SetCardinals(Display* d, Window w, Atom prop, Atom type, const long* data, int n);
// A client message of 32-bit data about `about`, sent to `to` for the
// listeners that `mask` selects; the data's unnamed words are 0.
void SendClientMessage(const Connection& c, Window to, long mask, Window about, Atom type,
                       std::initializer_list<long> data);
// The class hint and process id every window of the program carries, so that
// desktops group them and know whose they are.
void MarkAsOurs(const Connection& c, Window w);
// The title in both the modern and the old property.
void SetNames(const Connection& c, Window w, std::string_view cp1252);

// Null when memory runs out.
XImage* MakeImage(const Connection& c, const std::vector<Pixel>& pixels, int width, int height);
XImage* MakeImage(const Connection& c, const std::vector<Pixel>& pixels, int width, int height, Visual* visual,
                  int depth);

// The core's message for a press or release of button 1 to 3; 0 for others
// (the wheel).
UINT ButtonMessage(unsigned button, bool down, bool double_click = false);

// Running out of memory for an event drops the event; said once per run.
void ReportOutOfMemory();

}  // namespace trez::x11
