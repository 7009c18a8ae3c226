// The seat: the pointer's clicks and the keyboard's keys over the program's
// windows, as the core's mouse and key messages.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/wayland/wayland_parts.h"

namespace trez::wayland {

namespace {

// A keymap is text of some tens of kilobytes; more is not a keymap.
constexpr std::uint32_t kMaxKeymapBytes = 16u << 20;

// The data pointer in each handler is the backend given to wl_pointer_add_listener. Scroll and
// frame events are ignored, yet keep empty handlers, because libwayland aborts the program when an
// event arrives for a null entry.
const wl_pointer_listener kPointerListener = {
    .enter = [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* s, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandBackend*>(data)->OnPointerEnter(serial, s, x, y);
    },
    .leave = [](void* data, wl_pointer*, std::uint32_t, wl_surface* s) {
        static_cast<WaylandBackend*>(data)->OnPointerLeave(s);
    },
    .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandBackend*>(data)->OnPointerMotion(x, y);
    },
    .button = [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
                 std::uint32_t state) { static_cast<WaylandBackend*>(data)->OnPointerButton(serial, button, state); },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

// The array that comes with enter, the keys already held down, is not looked at, so a key pressed
// before the window got the keyboard posts no key-down message.
const wl_keyboard_listener kKeyboardListener = {
    .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        static_cast<WaylandBackend*>(data)->OnKeymap(format, fd, size);
    },
    .enter = [](void* data, wl_keyboard*, std::uint32_t, wl_surface* s, wl_array*) {
        static_cast<WaylandBackend*>(data)->OnKeyboardEnter(s);
    },
    .leave = [](void* data, wl_keyboard*, std::uint32_t, wl_surface* s) {
        static_cast<WaylandBackend*>(data)->OnKeyboardLeave(s);
    },
    .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
        static_cast<WaylandBackend*>(data)->OnKey(key, state);
    },
    .modifiers = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                    std::uint32_t locked, std::uint32_t group) {
        static_cast<WaylandBackend*>(data)->OnModifiers(depressed, latched, locked, group);
    },
    // No repeat: a held key clicks once, as on the other desktops.
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

}  // namespace

// The extern declaration in wayland_parts.h gives this const table external linkage; without it
// the table would be private to this source.
const wl_seat_listener kSeatListener = {
    .capabilities = [](void* data, wl_seat*, std::uint32_t caps) {
        static_cast<WaylandBackend*>(data)->OnCapabilities(caps);
    },
    .name = [](void*, wl_seat*, const char*) {},
};

UINT ButtonMessageFor(std::uint32_t button, bool down) {
    switch (button) {
        case BTN_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case BTN_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        case BTN_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        // Side and wheel-tilt buttons end here, and OnPointerButton posts nothing for 0.
        default: return 0;
    }
}

// caps is the whole set each time, not a change to it, so the same value may come twice and must
// do nothing the second time. Going from pointer and keyboard to pointer alone keeps pointer_ and
// drops the keyboard.
void WaylandBackend::SeatCapabilities(std::uint32_t caps) {
    // Devices come and go with the seat's (a virtual keyboard, a mouse
    // plugged in): each is taken when offered and let go when withdrawn.
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER)) {
        DropPointer();
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD)) {
        DropKeyboard();
    }
}

// Release tells the compositor that the device is done with, but only newer versions of the object
// know that request; for older ones just the local proxy is freed. The window is forgotten too,
// since no leave event can come through a dead proxy.
void WaylandBackend::DropPointer() {
    if (!pointer_) return;
    if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION) wl_pointer_release(pointer_);
    else wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointer_win_ = nullptr;
}

// Only the device and its focus go; the keymap and its state stay for the next keyboard until a
// newer keymap replaces them.
void WaylandBackend::DropKeyboard() {
    if (!keyboard_) return;
    if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) wl_keyboard_release(keyboard_);
    else wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
    keyboard_win_ = nullptr;
}

// ---- the pointer ----

void WaylandBackend::SetCursor(std::uint32_t serial) {
    // The serial must be that of the pointer's enter event, or the compositor ignores the new
    // image.
    const CursorFunctions* cursor = Cursor();
    if (!cursor || !pointer_) return;
    const int scale = Scale();
    // The theme is loaded for one scale and kept until the scale changes. Size 24 at scale 2 loads
    // 48-pixel images. If loading fails the pointer stays null, and the next enter tries again.
    if (!cursor_theme_ || cursor_scale_ != scale) {
        if (cursor_theme_) cursor->theme_destroy(cursor_theme_);
        int size = 24;
        // Text that is not a number reads as 0 and becomes 8.
        if (const char* s = std::getenv("XCURSOR_SIZE")) size = std::clamp(std::atoi(s), 8, 256);
        cursor_theme_ = cursor->theme_load(std::getenv("XCURSOR_THEME"), size * scale, shm_);
        cursor_scale_ = scale;
    }
    if (!cursor_theme_) return;
    wl_cursor* arrow = cursor->theme_get_cursor(cursor_theme_, "left_ptr");
    // Themes differ in what they call the plain arrow, so both usual names are tried.
    if (!arrow) arrow = cursor->theme_get_cursor(cursor_theme_, "default");
    if (!arrow || arrow->image_count == 0) return;
    wl_cursor_image* image = arrow->images[0];
    // The buffer belongs to the cursor image, so it is not destroyed here.
    wl_buffer* buffer = cursor->image_get_buffer(image);
    if (!buffer) return;
    if (!cursor_surface_) cursor_surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_set_buffer_scale(cursor_surface_, scale);
    wl_surface_attach(cursor_surface_, buffer, 0, 0);
    wl_surface_damage_buffer(cursor_surface_, 0, 0, static_cast<std::int32_t>(image->width),
                             static_cast<std::int32_t>(image->height));
    wl_surface_commit(cursor_surface_);
    // The hotspot is given in surface units while the image counts pixels: a hotspot of 8 at scale
    // 2 is sent as 4.
    wl_pointer_set_cursor(pointer_, serial, cursor_surface_, static_cast<std::int32_t>(image->hotspot_x) / scale,
                          static_cast<std::int32_t>(image->hotspot_y) / scale);
}

namespace {

// Surface coordinates to the buffer's pixels, where the core's controls are.
int ToPixels(wl_fixed_t v, int pixels, int logical) {
    // With a buffer 300 pixels wide shown 200 wide, x = 10.5 gives 15.75 and so pixel 15. Floor,
    // unlike a plain cast, takes -0.5 to -1 rather than to pixel 0. The divisor is kept at 1 or
    // more, so a logical size of 0 cannot divide by zero.
    return static_cast<int>(std::floor(wl_fixed_to_double(v) * pixels / std::max(1, logical)));
}

}  // namespace

// The pointer's image is undefined after each enter, so it is set every time, even over a disabled
// window. The position that comes with enter is handled as a motion, so that a click without any
// movement lands in the right place. A surface that is not one of the windows leaves pointer_win_
// null, and the events that follow are dropped.
void WaylandBackend::OnPointerEnter(std::uint32_t serial, wl_surface* s, wl_fixed_t x, wl_fixed_t y) {
    pointer_win_ = FindWin(s);
    if (!pointer_win_) return;
    SetCursor(serial);
    OnPointerMotion(x, y);
}

void WaylandBackend::OnPointerLeave(wl_surface*) {
    // The frame is told first, while the window is still known.
    if (pointer_win_ && pointer_win_->drawn_frame) FrameLeft(*pointer_win_);
    pointer_win_ = nullptr;
}

void WaylandBackend::OnPointerMotion(wl_fixed_t x, wl_fixed_t y) {
    Win* w = pointer_win_;
    if (!w) return;
    // The position is stored before the enabled check, so it stays current while a disabled window
    // drops its messages.
    pointer_x_ = ToPixels(x, w->shown.buffer_width, w->shown.logical_width);
    pointer_y_ = ToPixels(y, w->shown.buffer_height, w->shown.logical_height);
    // A motion the drawn frame takes for itself is not passed to the core.
    if (!w->enabled || (w->drawn_frame && FrameMotion(*w))) return;
    Core().Post(w->handle, WM_MOUSEMOVE, 0, ClientLParam(*w));
}

// Button events carry no position, so this uses the one the last motion or enter stored. Pixel
// (40, 50) with the client area starting at (4, 30) becomes (36, 20).
LPARAM WaylandBackend::ClientLParam(const Win& w) const {
    // The core's controls are placed in the client area, inside any frame.
    const int dx = w.drawn_frame ? w.frame_layout.client.left : 0, dy = w.drawn_frame ? w.frame_layout.client.top : 0;
    return MakeLParam(pointer_x_ - dx, pointer_y_ - dy);
}

void WaylandBackend::OnPointerButton(std::uint32_t serial, std::uint32_t button, std::uint32_t state) {
    Win* w = pointer_win_;
    if (!w || !w->enabled) return;
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // The frame has the first say; only a click it does not take goes on to the core.
    if (w->drawn_frame && FrameButton(*w, serial, button, down)) return;
    const UINT msg = ButtonMessageFor(button, down);
    if (msg) Core().Post(w->handle, msg, 0, ClientLParam(*w));
}

// ---- the keyboard ----

void WaylandBackend::OnKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    // The compositor may send a new keymap at any moment (a virtual keyboard
    // brings its own): the newest is kept, and read at once if keys are
    // already being read.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || size > kMaxKeymapBytes) {
        // The descriptor is this program's from the moment the event comes, so every path must
        // close it or keep it in keymap_fd_.
        close(fd);
        return;
    }
    // An older keymap still waiting to be read is dropped unread.
    if (keymap_fd_ >= 0) close(keymap_fd_);
    keymap_fd_ = fd;
    keymap_size_ = size;
    // Before the first read there is no state, and the text waits until a window gets the
    // keyboard; until then libxkbcommon is not needed.
    if (xkb_state_) ReadKeymap();
}

void WaylandBackend::ReadKeymap() {
    // A keymap that cannot be read leaves the last one in place.
    if (keymap_fd_ < 0) return;
    // Taking the descriptor out means each keymap is tried once, and later calls return at once
    // until a new one comes.
    const int fd = std::exchange(keymap_fd_, -1);
    const std::uint32_t size = keymap_size_;
    const KeyboardFunctions* xkb = Xkb();
    // The mapping must be private, as newer compositors refuse a shared one. A missing library is
    // treated like a failed mapping, so the descriptor is closed either way.
    void* text = xkb ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED) return;
    if (!xkb_context_) xkb_context_ = xkb->context_new(XKB_CONTEXT_NO_FLAGS);
    // The text may end in a NUL, which is not part of the keymap.
    std::size_t length = size;
    while (length > 0 && static_cast<const char*>(text)[length - 1] == '\0') --length;
    xkb_keymap* keymap = xkb_context_ ? xkb->keymap_new_from_buffer(xkb_context_, static_cast<const char*>(text),
                                                                     length, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                     XKB_KEYMAP_COMPILE_NO_FLAGS)
                                      : nullptr;
    // The compiled keymap does not need the text any more.
    munmap(text, size);
    if (!keymap) return;
    xkb_state* state = xkb->state_new(keymap);
    if (!state) {
        xkb->keymap_unref(keymap);
        return;
    }
    // The old pair is let go only once the new keymap and state both exist, so a failure above
    // leaves the keyboard working as before.
    if (xkb_state_) xkb->state_unref(xkb_state_);
    if (keymap_) xkb->keymap_unref(keymap_);
    keymap_ = keymap;
    xkb_state_ = state;
}

void WaylandBackend::OnKeyboardEnter(wl_surface* s) {
    keyboard_win_ = FindWin(s);
    // The keymap is read here so that a state exists for the modifiers event that follows enter
    // and for the first key.
    if (keyboard_win_) ReadKeymap();
}

void WaylandBackend::OnKeyboardLeave(wl_surface* s) {
    // A null surface is one already destroyed. A leave for a window other than the current one
    // must not take the keyboard from it.
    if (!s || (keyboard_win_ && keyboard_win_->surface == s)) keyboard_win_ = nullptr;
}

void WaylandBackend::OnModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                 std::uint32_t group) {
    // The compositor sends one effective layout, which goes in as the locked one, with the other
    // two layout arguments 0. The state exists only if the library was loaded, so Xkb() is not
    // checked again.
    if (xkb_state_) Xkb()->state_update_mask(xkb_state_, depressed, latched, locked, 0, 0, group);
}

void WaylandBackend::OnKey(std::uint32_t key, std::uint32_t state) {
    Win* w = keyboard_win_;
    if (!w || !w->enabled || !xkb_state_) return;
    // evdev codes are 8 below the keymap's.
    const xkb_keysym_t sym = Xkb()->state_key_get_one_sym(xkb_state_, key + 8);
    UINT vk = 0;
    if (sym == XKB_KEY_space) vk = VK_SPACE;
    else if (sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter) vk = VK_RETURN;
    else if (sym == XKB_KEY_Escape) vk = VK_ESCAPE;
    // Other keys leave vk at 0 and post nothing.
    if (vk) Core().Post(w->handle, state == WL_KEYBOARD_KEY_STATE_PRESSED ? WM_KEYDOWN : WM_KEYUP, vk, 0);
}

}  // namespace trez::wayland
