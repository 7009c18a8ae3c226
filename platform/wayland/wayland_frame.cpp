// The classic frame round a dialog where the compositor draws none (no
// xdg-decoration: weston, GNOME). The core paints it (window_frame.h); here
// it is put into the buffer round the client area, and presses on it become
// the compositor's move or the window's close.
#include <linux/input-event-codes.h>

#include <cstring>

#include "platform/wayland/wayland_parts.h"

namespace trez::wayland {

void WaylandBackend::ComposeFrame(Win& w, std::uint32_t* out, int stride) {
    const int scale = FrameScale(w);
    const DrawnFrame f = LayOutFrame(w.params, w.width, w.height, scale);
    if (w.frame_dirty || f.outer_width != w.frame_layout.outer_width ||
        f.outer_height != w.frame_layout.outer_height || !(f.client == w.frame_layout.client)) {
        // Painted again only when it changes (size, caption, focus, the
        // close box pressed), not at every paint of the client area.
        w.frame_pixels = Canvas(f.outer_width, f.outer_height, 0);
        PaintFrame(w.frame_pixels, f, w.params, scale, w.active, w.close_pressed);
        w.frame_layout = f;
        w.frame_dirty = false;
    }
    const auto& frame = w.frame_pixels.pixels();
    for (int y = 0; y < f.outer_height; ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * stride, frame.data() + static_cast<std::size_t>(y) * f.outer_width,
                    static_cast<std::size_t>(f.outer_width) * sizeof(Pixel));
    // The client area's rows go in as the core painted them.
    const int cw = f.client.Width();
    for (int y = 0; y < f.client.Height(); ++y)
        std::memcpy(out + static_cast<std::size_t>(f.client.top + y) * stride + f.client.left,
                    w.pixels.data() + static_cast<std::size_t>(y) * w.width,
                    static_cast<std::size_t>(cw) * sizeof(Pixel));
}

void WaylandBackend::RepaintFrame(Win& w) {
    w.frame_dirty = true;
    w.dirty = true;
    Flush(w);
}

bool WaylandBackend::FrameMotion(Win& w) {
    const FramePart part = HitFrame(w.frame_layout, pointer_x_, pointer_y_);
    if (w.close_held) {
        // As a button: pressed while the pointer is over it, and only then
        // does the release close.
        const bool over = part == FramePart::CloseBox;
        if (over != w.close_pressed) {
            w.close_pressed = over;
            RepaintFrame(w);
        }
        return true;
    }
    // A press in the client area follows the pointer out of it, as a
    // grabbed pointer does on X11.
    return part != FramePart::Client && !w.client_buttons;
}

bool WaylandBackend::FrameButton(Win& w, std::uint32_t serial, std::uint32_t button, bool down) {
    const FramePart part = HitFrame(w.frame_layout, pointer_x_, pointer_y_);
    const std::uint32_t bit = button >= BTN_LEFT && button < BTN_LEFT + 32 ? 1u << (button - BTN_LEFT) : 0;
    if (down) {
        if (part == FramePart::Client) {
            w.client_buttons |= bit;
            return false;
        }
        if (button != BTN_LEFT || w.close_held) return true;
        if (part == FramePart::Caption && seat_) {
            // The compositor moves the window from here; the press's serial
            // is its proof that the user asked.
            xdg_toplevel_move(w.toplevel, seat_, serial);
        } else if (part == FramePart::CloseBox) {
            w.close_held = w.close_pressed = true;
            RepaintFrame(w);
        }
        return true;
    }
    if (w.client_buttons & bit) {
        w.client_buttons &= ~bit;
        return false;
    }
    if (button == BTN_LEFT && w.close_held) {
        const bool close = w.close_pressed;
        w.close_held = w.close_pressed = false;
        RepaintFrame(w);
        if (close) OnClose(w);
    }
    return true;
}

void WaylandBackend::FrameLeft(Win& w) {
    // The release may come to another window: nothing stays pressed.
    w.client_buttons = 0;
    if (w.close_held) {
        w.close_held = w.close_pressed = false;
        RepaintFrame(w);
    }
}

void WaylandBackend::OnToplevelStates(Win& w, bool active) {
    if (active == w.active) return;
    w.active = active;
    // The xdg_surface's configure follows and commits the new look.
    if (w.drawn_frame) {
        w.frame_dirty = true;
        w.dirty = true;
    }
}

void WaylandBackend::OnDecorationMode(Win& w, std::uint32_t mode) {
    // A compositor may offer xdg-decoration and still leave a window's frame
    // to it: then the program draws it, as where there is no offer.
    const bool drawn = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE && w.params.frame != FrameKind::Borderless;
    if (drawn == w.drawn_frame) return;
    w.drawn_frame = drawn;
    w.frame_dirty = true;
    w.dirty = true;
}

}  // namespace trez::wayland
