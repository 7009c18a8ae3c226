// libwayland-client, libxkbcommon and libwayland-cursor, loaded when first
// needed. The protocols' inline requests call libwayland-client by name; the
// names are turned into calls through the loaded table here, after the
// library's own declarations and before any protocol header. Include this
// header, never <wayland-client.h>, in the backend.
#pragma once
#include <wayland-client-core.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

namespace trez::wayland {

struct ClientFunctions {
    decltype(&::wl_display_connect) display_connect;
    decltype(&::wl_display_disconnect) display_disconnect;
    decltype(&::wl_display_get_fd) display_get_fd;
    decltype(&::wl_display_dispatch_pending) display_dispatch_pending;
    decltype(&::wl_display_prepare_read) display_prepare_read;
    decltype(&::wl_display_read_events) display_read_events;
    decltype(&::wl_display_cancel_read) display_cancel_read;
    decltype(&::wl_display_flush) display_flush;
    decltype(&::wl_display_roundtrip) display_roundtrip;
    decltype(&::wl_display_get_error) display_get_error;
    decltype(&::wl_display_get_protocol_error) display_get_protocol_error;
    decltype(&::wl_proxy_marshal_flags) proxy_marshal_flags;
    decltype(&::wl_proxy_add_listener) proxy_add_listener;
    decltype(&::wl_proxy_destroy) proxy_destroy;
    decltype(&::wl_proxy_get_version) proxy_get_version;
    decltype(&::wl_proxy_set_user_data) proxy_set_user_data;
    decltype(&::wl_proxy_get_user_data) proxy_get_user_data;
    decltype(&::wl_proxy_get_id) proxy_get_id;
};

struct KeyboardFunctions {
    decltype(&::xkb_context_new) context_new;
    decltype(&::xkb_context_unref) context_unref;
    decltype(&::xkb_keymap_new_from_buffer) keymap_new_from_buffer;
    decltype(&::xkb_keymap_unref) keymap_unref;
    decltype(&::xkb_state_new) state_new;
    decltype(&::xkb_state_unref) state_unref;
    decltype(&::xkb_state_update_mask) state_update_mask;
    decltype(&::xkb_state_key_get_one_sym) state_key_get_one_sym;
};

struct CursorFunctions {
    decltype(&::wl_cursor_theme_load) theme_load;
    decltype(&::wl_cursor_theme_destroy) theme_destroy;
    decltype(&::wl_cursor_theme_get_cursor) theme_get_cursor;
    decltype(&::wl_cursor_image_get_buffer) image_get_buffer;
};

// Null until LoadClient() has succeeded; every request goes through it.
extern const ClientFunctions* g_client;
// Loads libwayland-client; null, with a message on stderr, when it is not there.
const ClientFunctions* LoadClient();
// The keyboard's and the pointer image's libraries: null when missing (the
// keyboard then does nothing, the pointer keeps the compositor's image).
const KeyboardFunctions* Xkb();
const CursorFunctions* Cursor();

}  // namespace trez::wayland

#define wl_display_connect (::trez::wayland::g_client->display_connect)
#define wl_display_disconnect (::trez::wayland::g_client->display_disconnect)
#define wl_display_get_fd (::trez::wayland::g_client->display_get_fd)
#define wl_display_dispatch_pending (::trez::wayland::g_client->display_dispatch_pending)
#define wl_display_prepare_read (::trez::wayland::g_client->display_prepare_read)
#define wl_display_read_events (::trez::wayland::g_client->display_read_events)
#define wl_display_cancel_read (::trez::wayland::g_client->display_cancel_read)
#define wl_display_flush (::trez::wayland::g_client->display_flush)
#define wl_display_roundtrip (::trez::wayland::g_client->display_roundtrip)
#define wl_display_get_error (::trez::wayland::g_client->display_get_error)
#define wl_display_get_protocol_error (::trez::wayland::g_client->display_get_protocol_error)
#define wl_proxy_marshal_flags (::trez::wayland::g_client->proxy_marshal_flags)
#define wl_proxy_add_listener (::trez::wayland::g_client->proxy_add_listener)
#define wl_proxy_destroy (::trez::wayland::g_client->proxy_destroy)
#define wl_proxy_get_version (::trez::wayland::g_client->proxy_get_version)
#define wl_proxy_set_user_data (::trez::wayland::g_client->proxy_set_user_data)
#define wl_proxy_get_user_data (::trez::wayland::g_client->proxy_get_user_data)
#define wl_proxy_get_id (::trez::wayland::g_client->proxy_get_id)

#include <wayland-client-protocol.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
