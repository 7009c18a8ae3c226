// Asking the compositor for the keyboard on the program's own behalf (a
// screen reader moved the focus): a client cannot take the keyboard, only
// ask to be activated with a token it requested for its own surface.
#include <algorithm>

#include "platform/wayland/wayland_parts.h"

namespace trez::wayland {

namespace {

const xdg_activation_token_v1_listener kTokenListener = {
    .done = [](void* data, xdg_activation_token_v1*, const char* token) {
        auto* ask = static_cast<WaylandBackend::FocusAsk*>(data);
        ask->owner->OnFocusToken(*ask, token);
    },
};

}  // namespace

bool WaylandBackend::FocusWindow(HWND h) {
    Win* w = FindWin(h);
    if (!activation_ || !w || !w->visible || !w->surface) return false;
    // One request in flight per window is enough: its token answers both.
    for (auto& a : focus_asks_)
        if (a->handle == h) return true;
    auto ask = std::make_unique<FocusAsk>();
    ask->owner = this;
    ask->handle = h;
    ask->token = xdg_activation_v1_get_activation_token(activation_);
    xdg_activation_token_v1_add_listener(ask->token, &kTokenListener, ask.get());
    // No seat and serial: the request comes from a reader, not from an
    // input event of ours, and an older event's would misstate it. wlroots
    // also voids a token that names a seat for a surface without the
    // keyboard, which is every surface this is asked for.
    xdg_activation_token_v1_set_surface(ask->token, w->surface);
    xdg_activation_token_v1_commit(ask->token);
    focus_asks_.push_back(std::move(ask));
    wl_display_flush(display_);
    return true;
}

void WaylandBackend::OnFocusToken(FocusAsk& ask, const char* token) {
    Win* w = FindWin(ask.handle);
    if (w && w->surface && activation_ && token && *token) {
        // Not mapped yet: spent after the commit that maps it, as a host's is.
        if (w->shown.buffer_width == 0) {
            if (w->activation_token.empty()) w->activation_token = token;
        } else {
            xdg_activation_v1_activate(activation_, token, w->surface);
        }
    }
    xdg_activation_token_v1_destroy(ask.token);
    std::erase_if(focus_asks_, [&ask](const auto& a) { return a.get() == &ask; });
    wl_display_flush(display_);
}

void WaylandBackend::DropFocusAsks(HWND h) {
    // A token for a surface that is gone would activate nothing.
    std::erase_if(focus_asks_, [h](const auto& a) {
        if (a->handle != h) return false;
        xdg_activation_token_v1_destroy(a->token);
        return true;
    });
}

}  // namespace trez::wayland
