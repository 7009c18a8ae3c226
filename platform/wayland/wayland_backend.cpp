// The backend's life: the connection and its globals, the outputs, and the
// one wait on the compositor, the session bus and watched descriptors.
#include "platform/wayland/wayland_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/ticks.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/wayland/wayland_parts.h"

namespace trez::wayland {

namespace {

// The versions the backend speaks; a compositor may offer newer ones.
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kShmVersion = 1;
constexpr std::uint32_t kWmBaseVersion = 3;
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 3;
constexpr std::uint32_t kDecorationVersion = 1;
constexpr std::uint32_t kActivationVersion = 1;
constexpr std::uint32_t kViewporterVersion = 1;
constexpr std::uint32_t kFractionalScaleVersion = 1;

template <typename T>
T* BindGlobal(wl_registry* r, std::uint32_t name, const wl_interface* iface, std::uint32_t offered,
              std::uint32_t ours) {
    return static_cast<T*>(wl_registry_bind(r, name, iface, std::min(offered, ours)));
}

const wl_registry_listener kRegistryListener = {
    .global = [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
        static_cast<WaylandBackend*>(data)->OnGlobal(r, name, interface, version);
    },
    .global_remove = [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<WaylandBackend*>(data)->OnGlobalRemove(name);
    },
};

const xdg_wm_base_listener kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const wl_output_listener kOutputListener = {
    .geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {
        auto* o = static_cast<WaylandBackend::Output*>(data);
        o->x = x;
        o->y = y;
    },
    .mode = [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        auto* o = static_cast<WaylandBackend::Output*>(data);
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        o->width = std::max(0, width);
        o->height = std::max(0, height);
    },
    .done = [](void* data, wl_output*) { static_cast<WaylandBackend::Output*>(data)->owner->OnOutputChanged(); },
    .scale = [](void* data, wl_output*, std::int32_t factor) {
        // A compositor's word, kept within what a screen can mean.
        static_cast<WaylandBackend::Output*>(data)->scale = std::clamp(factor, 1, kMaxScale);
    },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

}  // namespace

std::unique_ptr<WaylandBackend> WaylandBackend::Connect(const char* name) {
    if (!LoadClient()) return nullptr;
    wl_display* display = wl_display_connect(name);
    if (!display) {
        const char* shown = name ? name : std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "trezvanik: cannot connect to the Wayland compositor \"%s\" (%s)\n",
                     shown ? shown : "wayland-0", std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<WaylandBackend> b(new WaylandBackend(display));
    if (!b->Bind()) return nullptr;
    WaylandBackend* self = b.get();
    b->tray_ = std::make_unique<WaylandTray>(
        [self](HWND hwnd, UINT callback, UINT id, UINT mouse_message) {
            self->Core().Post(hwnd, callback, id, static_cast<LPARAM>(mouse_message));
        },
        &b->tokens_);
    b->waits_.Add(b.get());
    b->waits_.Add(b->tray_.get());
    return b;
}

WaylandBackend::WaylandBackend(wl_display* display) : display_(display) {}

bool WaylandBackend::Bind() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then what the outputs and the seat say about themselves.
    for (int i = 0; i < 2; ++i)
        if (wl_display_roundtrip(display_) < 0) {
            std::fprintf(stderr, "trezvanik: the Wayland compositor went away at start-up\n");
            return false;
        }
    const char* missing = !compositor_ ? "wl_compositor" : !shm_ ? "wl_shm" : !wm_base_ ? "xdg_wm_base" : nullptr;
    if (missing) {
        std::fprintf(stderr, "trezvanik: the Wayland compositor offers no %s\n", missing);
        return false;
    }
    return true;
}

WaylandBackend::~WaylandBackend() {
    if (atspi_) waits_.Remove(atspi_.get());
    atspi_.reset();
    if (tray_) waits_.Remove(tray_.get());
    tray_.reset();
    for (auto& [h, w] : windows_) UnmapWin(*w);
    windows_.clear();
    DropPointer();
    DropKeyboard();
    if (keymap_fd_ >= 0) close(keymap_fd_);
    if (cursor_surface_) wl_surface_destroy(cursor_surface_);
    if (cursor_theme_) Cursor()->theme_destroy(cursor_theme_);
    if (const KeyboardFunctions* xkb = xkb_context_ ? Xkb() : nullptr) {
        if (xkb_state_) xkb->state_unref(xkb_state_);
        if (keymap_) xkb->keymap_unref(keymap_);
        xkb->context_unref(xkb_context_);
    }
    for (auto& o : outputs_) wl_output_destroy(o->proxy);
    for (auto& a : focus_asks_) xdg_activation_token_v1_destroy(a->token);
    if (seat_) wl_seat_destroy(seat_);
    if (decorations_) zxdg_decoration_manager_v1_destroy(decorations_);
    if (activation_) xdg_activation_v1_destroy(activation_);
    if (fractional_) wp_fractional_scale_manager_v1_destroy(fractional_);
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (wm_base_) xdg_wm_base_destroy(wm_base_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandBackend::OnGlobal(wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
    const std::string_view iface = interface;
    if (iface == wl_compositor_interface.name && !compositor_ && version >= kCompositorVersion) {
        compositor_ = BindGlobal<wl_compositor>(r, name, &wl_compositor_interface, version, kCompositorVersion);
    } else if (iface == wl_shm_interface.name && !shm_) {
        shm_ = BindGlobal<wl_shm>(r, name, &wl_shm_interface, version, kShmVersion);
    } else if (iface == xdg_wm_base_interface.name && !wm_base_) {
        wm_base_ = BindGlobal<xdg_wm_base>(r, name, &xdg_wm_base_interface, version, kWmBaseVersion);
        xdg_wm_base_add_listener(wm_base_, &kWmBaseListener, this);
    } else if (iface == zxdg_decoration_manager_v1_interface.name && !decorations_) {
        decorations_ = BindGlobal<zxdg_decoration_manager_v1>(r, name, &zxdg_decoration_manager_v1_interface,
                                                              version, kDecorationVersion);
    } else if (iface == xdg_activation_v1_interface.name && !activation_) {
        activation_ = BindGlobal<xdg_activation_v1>(r, name, &xdg_activation_v1_interface, version, kActivationVersion);
    } else if (iface == wp_viewporter_interface.name && !viewporter_) {
        viewporter_ = BindGlobal<wp_viewporter>(r, name, &wp_viewporter_interface, version, kViewporterVersion);
    } else if (iface == wp_fractional_scale_manager_v1_interface.name && !fractional_) {
        fractional_ = BindGlobal<wp_fractional_scale_manager_v1>(r, name, &wp_fractional_scale_manager_v1_interface,
                                                                 version, kFractionalScaleVersion);
    } else if (iface == wl_seat_interface.name && !seat_) {
        // One seat: the program's dialogs answer the first user.
        seat_ = BindGlobal<wl_seat>(r, name, &wl_seat_interface, version, kSeatVersion);
        seat_name_ = name;
        wl_seat_add_listener(seat_, &kSeatListener, this);
    } else if (iface == wl_output_interface.name && version >= 2) {
        auto o = std::make_unique<Output>();
        o->owner = this;
        o->name = name;
        o->proxy = BindGlobal<wl_output>(r, name, &wl_output_interface, version, kOutputVersion);
        wl_output_add_listener(o->proxy, &kOutputListener, o.get());
        outputs_.push_back(std::move(o));
    }
}

void WaylandBackend::OnGlobalRemove(std::uint32_t name) {
    if (seat_ && name == seat_name_) {
        DropPointer();
        DropKeyboard();
        wl_seat_destroy(seat_);
        seat_ = nullptr;
        return;
    }
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it)
        if ((*it)->name == name) {
            for (auto& [h, w] : windows_) std::erase(w->outputs, it->get());
            wl_output_destroy((*it)->proxy);
            outputs_.erase(it);
            pixels_per_inch_ = 0;
            return;
        }
}

void WaylandBackend::WatchFd(int fd, std::function<void()> on_ready) {
    watches_.push_back(std::make_unique<posix::FdNotifier>(fd, std::move(on_ready)));
    waits_.Add(watches_.back().get());
}

// ---- waiting ----

void WaylandBackend::ConnectionLost() {
    const int error = wl_display_get_error(display_);
    if (error == EPROTO) {
        const wl_interface* iface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &iface, &id);
        std::fprintf(stderr, "trezvanik: the Wayland compositor ended the connection: protocol error %u on %s@%u\n",
                     code, iface ? iface->name : "an unknown object", id);
    } else {
        std::fprintf(stderr, "trezvanik: the connection to the Wayland compositor was lost (%s)\n",
                     std::strerror(error ? error : EPIPE));
    }
    std::fflush(stderr);
    std::_Exit(1);
}

void WaylandBackend::Round(bool block, int limit_ms) {
    // libwayland's way to wait with other descriptors: announce the read and
    // send what is queued before the poll; read or cancel after it (Dispatch).
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        ConnectionLost();
    }
    waits_.Round(block, limit_ms);
}

void WaylandBackend::AppendFds(std::vector<pollfd>& fds) const { fds.push_back({wl_display_get_fd(display_), POLLIN, 0}); }

int WaylandBackend::TimeoutMs() const {
    // Memory that could not be had may come back (a limit raised, another
    // program gone) without anything telling the program.
    constexpr int kRetryMs = 500;
    return AnyStarved() ? kRetryMs : -1;
}

void WaylandBackend::Dispatch(std::span<const pollfd> polled) {
    if (!polled.empty() && (polled.front().revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(display_) < 0) ConnectionLost();
    } else {
        wl_display_cancel_read(display_);
    }
    // Whatever an event costs, running short of memory for it must not end
    // the program: the event is dropped and the state kept.
    try {
        if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "trezvanik: out of memory for a compositor's event; going on as before\n");
    }
    RetryStarved();
}

void WaylandBackend::PollEvents() { Round(false); }

void WaylandBackend::AccessibleChanged(const AccessibleEvent& ev) {
    if (atspi_) atspi_->Changed(ev);
}

bool WaylandBackend::TrayIconsShown() { return tray_->AllShown(); }

void WaylandBackend::WaitForEvents() { Wait(nullptr); }

void WaylandBackend::WaitForEventsOrTick(std::uint32_t tick) { Wait(&tick); }

void WaylandBackend::Wait(const std::uint32_t* tick) {
    // Nothing left to handle: a click that came with a token has opened
    // what it opens.
    if (Core().QueueEmpty()) tokens_.Settled();
    const bool shown = TrayIconsShown();
    bool block = false;  // the first round only looks
    int limit_ms = -1;
    for (;;) {
        Round(block, limit_ms);
        if (!Core().QueueEmpty()) return;
        if (!shown && TrayIconsShown()) return;  // the core has work for then
        if (tick) {
            const std::uint64_t now = posix::MonotonicUs();
            if (TicksFromMicroseconds(now) != *tick) return;
            limit_ms = MillisecondsToNextTick(now);
        }
        if (!atspi_looked_) {
            // Asked without waiting, after start-up has shown what it shows.
            atspi_looked_ = true;
            reader_tree_ = std::make_unique<freedesktop::WindowRelativeTree>(Tree(), [this](HWND h) {
                // The buffer's pixels to the surface's units, as the
                // compositor maps them; before a first paint, as drawn.
                const Win* w = FindWin(h);
                if (!w) return freedesktop::UnitScale{};
                if (w->shown.buffer_width > 0) return freedesktop::UnitScale{w->shown.buffer_width, w->shown.logical_width};
                return freedesktop::UnitScale{w->scale, kScaleUnit};
            });
            atspi_ = freedesktop::AtspiBridge::Start(*reader_tree_);
            if (atspi_) waits_.Add(atspi_.get());
        }
        block = true;
    }
}

std::uint32_t WaylandBackend::TickCount() { return TicksFromMicroseconds(posix::MonotonicUs()); }

// ---- the screen ----

int WaylandBackend::Scale() const {
    int scale = 1;
    for (const auto& o : outputs_) scale = std::max(scale, o->scale);
    return scale;
}

int WaylandBackend::PlacedScale() {
    // The core lays every window out at one resolution, read as it shows
    // one: a new window is drawn for where the compositor put the program's
    // last one (it puts the next one there too, as a rule). A window
    // already shown keeps its scale until it is shown again; the
    // compositor scales it where it is shown at another. Before the
    // compositor has told, the largest output's: sharp wherever it lands.
    if (const Win* w = FindWin(placed_)) {
        if (w->preferred_scale) return w->preferred_scale;
        int scale = 0;
        for (const Output* o : w->outputs) scale = std::max(scale, o->scale);
        if (scale) return scale * kScaleUnit;
    }
    return Scale() * kScaleUnit;
}

int WaylandBackend::ScreenPixelsPerInch() {
    if (!pixels_per_inch_) {
        drawn_scale_ = PlacedScale();
        pixels_per_inch_ = (96 * drawn_scale_ + kScaleUnit / 2) / kScaleUnit;
    }
    return pixels_per_inch_;
}

void WaylandBackend::OnSurfaceEnter(Win& w, wl_output* output) {
    for (auto& o : outputs_)
        if (o->proxy == output && std::find(w.outputs.begin(), w.outputs.end(), o.get()) == w.outputs.end())
            w.outputs.push_back(o.get());
    placed_ = w.handle;
    pixels_per_inch_ = 0;
}

void WaylandBackend::OnSurfaceLeave(Win& w, wl_output* output) {
    std::erase_if(w.outputs, [output](const Output* o) { return o->proxy == output; });
    placed_ = w.handle;
    pixels_per_inch_ = 0;
}

void WaylandBackend::OnPreferredScale(Win& w, std::uint32_t scale) {
    w.preferred_scale = static_cast<int>(std::clamp<std::uint32_t>(scale, kScaleUnit, kMaxScale * kScaleUnit));
    placed_ = w.handle;
    pixels_per_inch_ = 0;
}


Rect WaylandBackend::PrimaryMonitor() {
    // Wayland names no primary output and places the dialogs itself; the
    // first output's size in pixels is what the core's layout can go by.
    if (outputs_.empty()) return {};
    const Output& o = *outputs_.front();
    return {0, 0, o.width, o.height};
}

// ---- the task-bar entry and the tray ----

void WaylandBackend::SetAppPresence(bool, std::string_view, const Image*) {
    // Each shown toplevel is its own entry in the compositor's task bar.
}

bool WaylandBackend::TrayAdd(const TrayIconInfo& icon) { return tray_->Add(icon); }
void WaylandBackend::TrayDelete(HWND hwnd, UINT id) { tray_->Delete(hwnd, id); }

}  // namespace trez::wayland
