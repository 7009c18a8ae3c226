// Shared between the backend's source files only.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

#include "platform/x11/x11_backend.h"

namespace trez::x11 {

struct X11Backend::Atoms {
    explicit Atoms(Display* d, int screen);
    Atom wm_protocols, wm_delete_window, wm_s0;
    Atom utf8_string, net_wm_name, net_wm_icon, net_wm_pid;
    Atom net_wm_state, net_wm_state_above, net_wm_state_skip_taskbar, net_wm_state_skip_pager;
    Atom net_wm_window_type, net_wm_window_type_dialog, net_wm_window_type_normal, net_wm_window_type_tooltip;
    Atom motif_wm_hints, net_active_window;
    Atom tray_selection, tray_opcode, tray_visual, manager, xembed, xembed_info;
};

struct X11Backend::Win {
    HWND handle = 0;
    Window xid = 0;
    WindowParams params;
    Rect client;
    bool visible = false;  // as the core sees it
    bool mapped = false;   // as the server has it
    bool enabled = true;
    bool shaped = false;   // an empty shape hides a zero-height client
    XImage* image = nullptr;  // the last presented client area
    std::int64_t ignore_moves_until = 0;  // the window system is still placing it
};

struct X11Backend::TrayIcon {
    HWND hwnd = 0;
    UINT id = 0;
    UINT callback = 0;
    std::string tip;  // Windows-1252
    Image image;
    Window xid = 0;
    bool docked = false;
    int redocks = 0;  // asked again after a hand-back, since the owner changed
    std::int64_t redock_due = -1;  // when to ask again after a pause
    int width = 0, height = 0;  // what the tray gave
    // Scaled picture for the current size, drawn through its mask.
    XImage* scaled = nullptr;
    Pixmap mask = 0;
    int scaled_side = 0;
    // Double clicks are told apart on the server's clock.
    Time last_press = 0;
    unsigned last_button = 0;
};

// Milliseconds on the monotonic clock.
std::int64_t MonotonicMs();

// An icon fitted to a square slot: whole ratios by nearest neighbour, other
// sizes by area averaging with on/off transparency.
Image ScaleIcon(const Image& src, int side);

}  // namespace trez::x11
