// What the backend's files share: its windows, outputs and the seat's
// listener. Not for the rest of the program.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/window_frame.h"
#include "platform/wayland/buffer_fit.h"
#include "platform/wayland/wayland_backend.h"

namespace trez::wayland {

// Beyond this a compositor's scale is taken as this.
constexpr int kMaxScale = 4;

struct WaylandBackend::Output {
    WaylandBackend* owner = nullptr;
    std::uint32_t name = 0;
    wl_output* proxy = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // the current mode, in pixels
    int scale = 1;
};

struct WaylandBackend::Win {
    WaylandBackend* owner = nullptr;
    HWND handle = 0;
    WindowParams params;
    Rect client;
    bool visible = false;  // as the core sees it
    // The form's, told by SetEnabled: as on X11, input that comes while it
    // is off is dropped as it comes (the frame's too); the core drops what
    // was queued before.
    bool enabled = true;

    // While shown: the toplevel and what goes with it.
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    bool configured = false;        // the first configure came: buffers may be attached
    int scale = kScaleUnit;         // the one the core drew for when it was shown (120ths)
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    // Where the compositor shows it: the outputs it is on, and the scale
    // it asks for (120ths; 0 until it says). Kept once it is hidden: the
    // last place the program's windows went.
    std::vector<Output*> outputs;
    int preferred_scale = 0;
    std::uint64_t shown_order = 0;  // later showings count higher
    wl_callback* frame = nullptr;   // the last commit is not on the screen yet
    bool no_input = false;          // the surface takes no clicks (an empty client area)
    BufferFit shown;                // the last buffer committed; nothing yet when its width is 0
    std::string activation_token;  // the click's token, for when the toplevel is mapped

    // The client area's last contents, kept for a commit that has to wait.
    std::vector<Pixel> pixels;
    int width = 0, height = 0;
    bool dirty = false;
    std::unique_ptr<ShmBuffers> buffers;

    // The frame the program draws round the client area where the
    // compositor draws none (wayland_frame.cpp).
    bool drawn_frame = false;
    bool active = false;          // the compositor says it has the focus
    bool close_held = false;      // the left button went down on the close box
    bool close_pressed = false;   // ... and the pointer is over it still
    std::uint32_t client_buttons = 0;  // buttons that went down in the client area
    DrawnFrame frame_layout;      // the layout of the last buffer
    Canvas frame_pixels;          // the frame as last painted, at the outer size
    bool frame_dirty = true;      // to be painted again before the next commit
};

// A token asked for to give a window the keyboard; spent on it when the
// compositor hands it back.
struct WaylandBackend::FocusAsk {
    WaylandBackend* owner = nullptr;
    HWND handle = 0;
    xdg_activation_token_v1* token = nullptr;
};

extern const wl_seat_listener kSeatListener;

// The core's message for a press or release of an evdev button; 0 for others.
UINT ButtonMessageFor(std::uint32_t button, bool down);

}  // namespace trez::wayland
