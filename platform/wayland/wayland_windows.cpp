// The program's windows as xdg-shell toplevels. A toplevel lives while its
// window is shown: hiding destroys it, showing makes a new one.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/core/codepage.h"
#include "platform/wayland/wayland_parts.h"

namespace trez::wayland {

namespace {

constexpr const char* kAppId = "trezvanik";  // the desktop file's id

const xdg_surface_listener kXdgSurfaceListener = {
    .configure = [](void* data, xdg_surface*, std::uint32_t serial) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnConfigure(*w, serial);
    },
};

const xdg_toplevel_listener kToplevelListener = {
    // The windows keep the size the core gives them, whatever is suggested;
    // of the states only the focus counts, for the drawn frame's look.
    .configure = [](void* data, xdg_toplevel*, std::int32_t, std::int32_t, wl_array* states) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        bool active = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            active |= state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
        w->owner->OnToplevelStates(*w, active);
    },
    .close = [](void* data, xdg_toplevel*) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnClose(*w);
    },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {
    .configure = [](void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnDecorationMode(*w, mode);
    },
};

const wl_surface_listener kSurfaceListener = {
    .enter = [](void* data, wl_surface*, wl_output* output) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnSurfaceEnter(*w, output);
    },
    .leave = [](void* data, wl_surface*, wl_output* output) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnSurfaceLeave(*w, output);
    },
};

const wp_fractional_scale_v1_listener kFractionalScaleListener = {
    .preferred_scale = [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnPreferredScale(*w, scale);
    },
};

const wl_callback_listener kFrameListener = {
    .done = [](void* data, wl_callback*, std::uint32_t) {
        auto* w = static_cast<WaylandBackend::Win*>(data);
        w->owner->OnFrameDone(*w);
    },
};

}  // namespace

int WaylandBackend::FrameScale(const Win& w) { return std::max(1, (w.scale + kScaleUnit / 2) / kScaleUnit); }

int WaylandBackend::OuterWidth(const Win& w) {
    return w.drawn_frame ? LayOutFrame(w.params, w.width, w.height, FrameScale(w)).outer_width : w.width;
}

int WaylandBackend::OuterHeight(const Win& w) {
    return w.drawn_frame ? LayOutFrame(w.params, w.width, w.height, FrameScale(w)).outer_height : w.height;
}

WaylandBackend::Win* WaylandBackend::FindWin(HWND h) {
    auto it = windows_.find(h);
    return it == windows_.end() ? nullptr : it->second.get();
}

WaylandBackend::Win* WaylandBackend::FindWin(wl_surface* s) {
    // A surface destroyed since the event was sent comes as null.
    if (!s) return nullptr;
    for (auto& [h, w] : windows_)
        if (w->surface == s) return w.get();
    return nullptr;
}

void WaylandBackend::CreateWindow(HWND h, const WindowParams& p, const Rect& client) {
    auto w = std::make_unique<Win>();
    w->owner = this;
    w->handle = h;
    w->params = p;
    w->client = client;
    Win* raw = w.get();
    w->buffers = std::make_unique<ShmBuffers>(shm_, [this, raw] { Flush(*raw); });
    windows_[h] = std::move(w);
}

void WaylandBackend::DestroyWindow(HWND h) {
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    UnmapWin(*it->second);
    windows_.erase(it);
    wl_display_flush(display_);
}

void WaylandBackend::MapWin(Win& w) {
    w.surface = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(w.surface, &kSurfaceListener, &w);
    if (viewporter_) w.viewport = wp_viewporter_get_viewport(viewporter_, w.surface);
    if (viewporter_ && fractional_) {
        w.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractional_, w.surface);
        wp_fractional_scale_v1_add_listener(w.fractional, &kFractionalScaleListener, &w);
    }
    w.xdg = xdg_wm_base_get_xdg_surface(wm_base_, w.surface);
    xdg_surface_add_listener(w.xdg, &kXdgSurfaceListener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
    xdg_toplevel_set_app_id(w.toplevel, kAppId);
    xdg_toplevel_set_title(w.toplevel, Cp1252ToUtf8(w.params.caption).c_str());
    // A window shown modally over others (the error box over the dialog
    // whose click it refuses) is the child of the last one it disabled:
    // the compositor keeps it above that one and floats it.
    Win* parent = nullptr;
    for (auto& [h, other] : windows_)
        if (other.get() != &w && other->toplevel && !other->enabled &&
            (!parent || other->shown_order > parent->shown_order))
            parent = other.get();
    if (parent) xdg_toplevel_set_parent(w.toplevel, parent->toplevel);
    w.shown_order = ++showings_;
    // Spent on this window whether or not the compositor can take it.
    w.activation_token = tokens_.TakeForWindow();
    // Where the compositor offers no frames the program draws its own; the
    // About box has none either way.
    w.drawn_frame = !decorations_ && w.params.frame != FrameKind::Borderless;
    w.frame_dirty = true;
    w.active = false;
    w.close_held = w.close_pressed = false;
    w.client_buttons = 0;
    if (decorations_) {
        w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations_, w.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(w.decoration, &kDecorationListener, &w);
        zxdg_toplevel_decoration_v1_set_mode(w.decoration, w.params.frame == FrameKind::Borderless
                                                               ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                                               : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Fixed from the first commit, so that tiling compositors float it.
    // The core sized the window for the resolution it read as it showed it,
    // which a later change of scale does not alter until the next showing.
    ScreenPixelsPerInch();
    w.scale = drawn_scale_;
    const BufferFit fit = FitBuffer(OuterWidth(w), OuterHeight(w), w.scale);
    xdg_toplevel_set_min_size(w.toplevel, fit.logical_width, fit.logical_height);
    xdg_toplevel_set_max_size(w.toplevel, fit.logical_width, fit.logical_height);
    w.configured = false;
    w.shown = BufferFit{};  // a new surface's: scale 1, no viewport's size
    w.no_input = false;
    w.dirty = true;
    // The first commit has no buffer: the compositor answers with a configure.
    wl_surface_commit(w.surface);
}

void WaylandBackend::UnmapWin(Win& w) {
    if (pointer_win_ == &w) pointer_win_ = nullptr;
    if (keyboard_win_ == &w) keyboard_win_ = nullptr;
    if (w.frame) wl_callback_destroy(w.frame);
    if (w.decoration) zxdg_toplevel_decoration_v1_destroy(w.decoration);
    if (w.toplevel) xdg_toplevel_destroy(w.toplevel);
    if (w.xdg) xdg_surface_destroy(w.xdg);
    if (w.fractional) wp_fractional_scale_v1_destroy(w.fractional);
    if (w.viewport) wp_viewport_destroy(w.viewport);
    if (w.surface) wl_surface_destroy(w.surface);
    w.fractional = nullptr;
    w.viewport = nullptr;
    w.frame = nullptr;
    w.decoration = nullptr;
    w.toplevel = nullptr;
    w.xdg = nullptr;
    w.surface = nullptr;
    w.configured = false;
    freedesktop::ForgetToken(w.activation_token);
    DropFocusAsks(w.handle);
    w.buffers->Forget();
}

void WaylandBackend::SetVisible(HWND h, bool visible) {
    Win* w = FindWin(h);
    if (!w || w->visible == visible) return;
    w->visible = visible;
    if (visible) MapWin(*w);
    else UnmapWin(*w);
    wl_display_flush(display_);
}

void WaylandBackend::SetBounds(HWND h, const Rect& client) {
    // The compositor places the windows; their size comes with their pixels.
    if (Win* w = FindWin(h)) w->client = client;
}

void WaylandBackend::SetCaption(HWND h, std::string_view caption) {
    Win* w = FindWin(h);
    if (!w) return;
    w->params.caption = std::string(caption);
    if (w->toplevel) xdg_toplevel_set_title(w->toplevel, Cp1252ToUtf8(caption).c_str());
    if (w->drawn_frame) RepaintFrame(*w);
}

void WaylandBackend::SetEnabled(HWND h, bool enabled) {
    if (Win* w = FindWin(h)) w->enabled = enabled;
}

void WaylandBackend::Present(HWND h, const Canvas& canvas) {
    Win* w = FindWin(h);
    if (!w) return;
    const int cw = std::max(0, canvas.width()), ch = std::max(0, canvas.height());
    const auto& px = canvas.pixels();
    if (static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) > px.size()) return;
    w->pixels.assign(px.begin(), px.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(cw) * ch));
    w->width = cw;
    w->height = ch;
    w->dirty = true;
    Flush(*w);
}

void WaylandBackend::OnConfigure(Win& w, std::uint32_t serial) {
    xdg_surface_ack_configure(w.xdg, serial);
    w.configured = true;
    // An acknowledgement counts from the next commit, and a compositor may
    // hold its other work until it sees one (sway waits for it before it
    // shows the window's next size): commit at once, with the new picture
    // if there is one.
    const bool had_picture = w.dirty;
    Flush(w);
    const bool committed = had_picture && !w.dirty;
    if (!committed && w.shown.buffer_width > 0) wl_surface_commit(w.surface);
}

void WaylandBackend::OnClose(Win& w) {
    // As the window manager's close request on X11: not while a modal
    // dialog has disabled the window.
    if (w.enabled) Core().Post(w.handle, WM_CLOSE, 0, 0);
}

void WaylandBackend::OnFrameDone(Win& w) {
    if (w.frame) wl_callback_destroy(w.frame);
    w.frame = nullptr;
    Flush(w);
}

bool WaylandBackend::AnyStarved() const {
    for (const auto& [h, w] : windows_)
        if (w->dirty && w->surface && w->buffers->Starved()) return true;
    return false;
}

void WaylandBackend::RetryStarved() {
    for (auto& [h, w] : windows_)
        if (w->dirty && w->surface && w->buffers->Starved()) Flush(*w);
}

void WaylandBackend::Flush(Win& w) {
    if (!w.visible || !w.surface || !w.configured || !w.dirty) return;
    // A drawn frame shows even round an empty client area.
    const bool empty = !w.drawn_frame && (w.width <= 0 || w.height <= 0);
    const int pw = empty ? 0 : OuterWidth(w), ph = empty ? 0 : OuterHeight(w);
    // A fractional scale needs the viewport (there is one wherever the
    // compositor asks for such a scale); without, the next whole one.
    int scale = w.scale;
    if (scale % kScaleUnit && !w.viewport) scale = (scale + kScaleUnit - 1) / kScaleUnit * kScaleUnit;
    const BufferFit fit = FitBuffer(pw, ph, scale);
    // A picture that does not fill its buffer (an odd size at scale 2, a
    // fractional scale's rounding) is padded with transparent pixels, so
    // that nothing is stretched; an empty one shows nothing at all.
    const bool padded = fit.buffer_width != pw || fit.buffer_height != ph;
    const bool resized = fit != w.shown;
    // Frames the compositor has not shown are not queued behind each other:
    // a new picture of the same size waits for the last one to be shown, a
    // new size goes at once.
    if (w.frame && !resized) return;
    // A new size takes the spare rather than wait: the next step would
    // paint over it (the About box's roll shows every one of its sizes).
    ShmBuffers::Buffer* b = w.buffers->Take(fit.buffer_width, fit.buffer_height,
                                            padded ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888, resized);
    if (!b) return;  // all held: again when one comes back; no memory: skipped
    auto* out = static_cast<std::uint32_t*>(b->memory);
    if (padded) std::memset(out, 0, static_cast<std::size_t>(fit.buffer_width) * fit.buffer_height * 4);
    if (w.drawn_frame) {
        ComposeFrame(w, out, fit.buffer_width);
    } else {
        for (int y = 0; y < ph; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * fit.buffer_width,
                        w.pixels.data() + static_cast<std::size_t>(y) * pw, static_cast<std::size_t>(pw) * 4);
    }
    if (padded && !empty)
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) out[static_cast<std::size_t>(y) * fit.buffer_width + x] |= 0xFF000000u;
    wl_surface_attach(w.surface, b->buffer, 0, 0);
    wl_surface_damage_buffer(w.surface, 0, 0, std::numeric_limits<std::int32_t>::max(),
                             std::numeric_limits<std::int32_t>::max());
    if (resized) {
        if (fit.buffer_scale != w.shown.buffer_scale) wl_surface_set_buffer_scale(w.surface, fit.buffer_scale);
        if (w.viewport && (fit.viewport || w.shown.viewport))
            wp_viewport_set_destination(w.viewport, fit.viewport ? fit.logical_width : -1,
                                        fit.viewport ? fit.logical_height : -1);
        xdg_toplevel_set_min_size(w.toplevel, fit.logical_width, fit.logical_height);
        xdg_toplevel_set_max_size(w.toplevel, fit.logical_width, fit.logical_height);
        xdg_surface_set_window_geometry(w.xdg, 0, 0, fit.logical_width, fit.logical_height);
    }
    if (empty != w.no_input) {
        // An empty client area shows nothing and takes no clicks.
        wl_region* none = empty ? wl_compositor_create_region(compositor_) : nullptr;
        wl_surface_set_input_region(w.surface, none);
        if (none) wl_region_destroy(none);
        w.no_input = empty;
    }
    if (!w.frame) {
        w.frame = wl_surface_frame(w.surface);
        wl_callback_add_listener(w.frame, &kFrameListener, &w);
    }
    const bool mapping = w.shown.buffer_width == 0;
    wl_surface_commit(w.surface);
    if (mapping && !w.activation_token.empty()) {
        // After the commit that maps the toplevel: a compositor may ignore
        // the request for a surface it does not show yet (sway does).
        if (activation_) xdg_activation_v1_activate(activation_, w.activation_token.c_str(), w.surface);
        freedesktop::ForgetToken(w.activation_token);
    }
    ShmBuffers::MarkHeld(*b);
    w.dirty = false;
    w.shown = fit;
}

}  // namespace trez::wayland
