/*
 * Fills tables of function pointers from three shared libraries, so that the program starts even
 * where one of them is not installed. Each Slots overload pairs a table's members with the
 * library's symbols, and posix::LoadForRun picks the overload by the table's type. LoadClient()
 * must succeed before any Wayland request is made, while the other two tables are asked for where
 * they are used.
 */
#include "platform/wayland/wayland_library.h"

#include <array>

#include "platform/posix/loaded_library.h"

namespace trez::wayland {

// The macros in the header follow this pointer without a check.
const ClientFunctions* g_client = nullptr;

// Found by LoadedLibrary through the tables' namespace.
std::array<posix::LibrarySlot, 18> Slots(ClientFunctions& fns) {
    // Prefix and member together spell the symbol; written whole, wl_display_connect would be
    // replaced by the header's macro. A new function needs a member, a slot, a larger array size
    // and a macro.
    return {TREZ_LIBRARY_SLOT("wl_", display_connect), TREZ_LIBRARY_SLOT("wl_", display_disconnect),
            TREZ_LIBRARY_SLOT("wl_", display_get_fd), TREZ_LIBRARY_SLOT("wl_", display_dispatch_pending),
            TREZ_LIBRARY_SLOT("wl_", display_prepare_read), TREZ_LIBRARY_SLOT("wl_", display_read_events),
            TREZ_LIBRARY_SLOT("wl_", display_cancel_read), TREZ_LIBRARY_SLOT("wl_", display_flush),
            TREZ_LIBRARY_SLOT("wl_", display_roundtrip), TREZ_LIBRARY_SLOT("wl_", display_get_error),
            TREZ_LIBRARY_SLOT("wl_", display_get_protocol_error), TREZ_LIBRARY_SLOT("wl_", proxy_marshal_flags),
            TREZ_LIBRARY_SLOT("wl_", proxy_add_listener), TREZ_LIBRARY_SLOT("wl_", proxy_destroy),
            TREZ_LIBRARY_SLOT("wl_", proxy_get_version), TREZ_LIBRARY_SLOT("wl_", proxy_set_user_data),
            TREZ_LIBRARY_SLOT("wl_", proxy_get_user_data), TREZ_LIBRARY_SLOT("wl_", proxy_get_id)};
}

std::array<posix::LibrarySlot, 8> Slots(KeyboardFunctions& fns) {
    return {TREZ_LIBRARY_SLOT("xkb_", context_new), TREZ_LIBRARY_SLOT("xkb_", context_unref),
            TREZ_LIBRARY_SLOT("xkb_", keymap_new_from_buffer), TREZ_LIBRARY_SLOT("xkb_", keymap_unref),
            TREZ_LIBRARY_SLOT("xkb_", state_new), TREZ_LIBRARY_SLOT("xkb_", state_unref),
            TREZ_LIBRARY_SLOT("xkb_", state_update_mask), TREZ_LIBRARY_SLOT("xkb_", state_key_get_one_sym)};
}

std::array<posix::LibrarySlot, 4> Slots(CursorFunctions& fns) {
    return {TREZ_LIBRARY_SLOT("wl_cursor_", theme_load), TREZ_LIBRARY_SLOT("wl_cursor_", theme_destroy),
            TREZ_LIBRARY_SLOT("wl_cursor_", theme_get_cursor), TREZ_LIBRARY_SLOT("wl_cursor_", image_get_buffer)};
}

const ClientFunctions* LoadClient() {
    // A failed load stores null here too, so the caller must check the result before going on.
    g_client = posix::LoadForRun<ClientFunctions>("libwayland-client.so.0", "the program cannot talk to the compositor");
    return g_client;
}

// ReadKeymap checks for null; OnKey and OnModifiers rely on xkb_state_, which cannot exist without
// this library.
const KeyboardFunctions* Xkb() {
    return posix::LoadForRun<KeyboardFunctions>("libxkbcommon.so.0", "keys are not read");
}

const CursorFunctions* Cursor() {
    return posix::LoadForRun<CursorFunctions>("libwayland-cursor.so.0", "the pointer keeps the compositor's image");
}

}  // namespace trez::wayland
