// The functions the status-notifier items and the accessibility bridge take
// from libsystemd's sd-bus, which is loaded only when a watcher is on the
// session bus or once the icons have docked, to follow the desktop's
// accessibility switch (never with NO_AT_BRIDGE=1).
#pragma once
#include <systemd/sd-bus.h>

#include <array>

#include "platform/posix/loaded_library.h"

namespace trez::freedesktop {

struct SdBusFunctions {
    const unsigned* object_vtable_format;  // what a vtable's first entry points to
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout;
    decltype(&sd_bus_add_match) add_match;
    decltype(&sd_bus_add_object_vtable) add_object_vtable;
    decltype(&sd_bus_call_method) call_method;
    decltype(&sd_bus_call_method_async) call_method_async;
    decltype(&sd_bus_flush_close_unref) flush_close_unref;
    decltype(&sd_bus_get_events) get_events;
    decltype(&sd_bus_get_fd) get_fd;
    decltype(&sd_bus_get_property_trivial) get_property_trivial;
    decltype(&sd_bus_get_timeout) get_timeout;
    decltype(&sd_bus_get_unique_name) get_unique_name;
    decltype(&sd_bus_is_open) is_open;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_slot_unref) slot_unref;
    decltype(&sd_bus_reply_method_return) reply_method_return;
    decltype(&sd_bus_message_append) message_append;
    decltype(&sd_bus_message_append_array) message_append_array;
    decltype(&sd_bus_message_open_container) message_open_container;
    decltype(&sd_bus_message_close_container) message_close_container;
    decltype(&sd_bus_message_enter_container) message_enter_container;
    decltype(&sd_bus_message_read) message_read;
    decltype(&sd_bus_message_get_sender) message_get_sender;
    decltype(&sd_bus_message_is_method_error) message_is_method_error;
    decltype(&sd_bus_message_unref) message_unref;
    decltype(&sd_bus_add_fallback_vtable) add_fallback_vtable;
    decltype(&sd_bus_add_match_async) add_match_async;
    decltype(&sd_bus_close_unref) close_unref;
    decltype(&sd_bus_error_set) error_set;
    decltype(&sd_bus_flush) flush;
    decltype(&sd_bus_is_ready) is_ready;
    decltype(&sd_bus_message_exit_container) message_exit_container;
    decltype(&sd_bus_message_get_path) message_get_path;
    decltype(&sd_bus_message_new_method_return) message_new_method_return;
    decltype(&sd_bus_message_new_signal) message_new_signal;
    decltype(&sd_bus_message_peek_type) message_peek_type;
    decltype(&sd_bus_message_skip) message_skip;
    decltype(&sd_bus_send) send;
    decltype(&sd_bus_set_address) set_address;
    decltype(&sd_bus_set_bus_client) set_bus_client;
    decltype(&sd_bus_start) start;
    decltype(&sd_bus_unref) unref;
    decltype(&sd_bus_new) new_bus;  // "new" is taken
};

inline std::array<posix::LibrarySlot, 44> Slots(SdBusFunctions& fns) {
    return {
        posix::LibrarySlot{"sd_bus_object_vtable_format", reinterpret_cast<void*>(&fns.object_vtable_format)},
        TREZ_LIBRARY_SLOT("sd_bus_", open_user),
        TREZ_LIBRARY_SLOT("sd_bus_", set_method_call_timeout),
        TREZ_LIBRARY_SLOT("sd_bus_", add_match),
        TREZ_LIBRARY_SLOT("sd_bus_", add_object_vtable),
        TREZ_LIBRARY_SLOT("sd_bus_", call_method),
        TREZ_LIBRARY_SLOT("sd_bus_", call_method_async),
        TREZ_LIBRARY_SLOT("sd_bus_", flush_close_unref),
        TREZ_LIBRARY_SLOT("sd_bus_", get_events),
        TREZ_LIBRARY_SLOT("sd_bus_", get_fd),
        TREZ_LIBRARY_SLOT("sd_bus_", get_property_trivial),
        TREZ_LIBRARY_SLOT("sd_bus_", get_timeout),
        TREZ_LIBRARY_SLOT("sd_bus_", get_unique_name),
        TREZ_LIBRARY_SLOT("sd_bus_", is_open),
        TREZ_LIBRARY_SLOT("sd_bus_", process),
        TREZ_LIBRARY_SLOT("sd_bus_", slot_unref),
        TREZ_LIBRARY_SLOT("sd_bus_", reply_method_return),
        TREZ_LIBRARY_SLOT("sd_bus_", message_append),
        TREZ_LIBRARY_SLOT("sd_bus_", message_append_array),
        TREZ_LIBRARY_SLOT("sd_bus_", message_open_container),
        TREZ_LIBRARY_SLOT("sd_bus_", message_close_container),
        TREZ_LIBRARY_SLOT("sd_bus_", message_enter_container),
        TREZ_LIBRARY_SLOT("sd_bus_", message_read),
        TREZ_LIBRARY_SLOT("sd_bus_", message_get_sender),
        TREZ_LIBRARY_SLOT("sd_bus_", message_is_method_error),
        TREZ_LIBRARY_SLOT("sd_bus_", message_unref),
        TREZ_LIBRARY_SLOT("sd_bus_", add_fallback_vtable),
        TREZ_LIBRARY_SLOT("sd_bus_", add_match_async),
        TREZ_LIBRARY_SLOT("sd_bus_", close_unref),
        TREZ_LIBRARY_SLOT("sd_bus_", error_set),
        TREZ_LIBRARY_SLOT("sd_bus_", flush),
        TREZ_LIBRARY_SLOT("sd_bus_", is_ready),
        TREZ_LIBRARY_SLOT("sd_bus_", message_exit_container),
        TREZ_LIBRARY_SLOT("sd_bus_", message_get_path),
        TREZ_LIBRARY_SLOT("sd_bus_", message_new_method_return),
        TREZ_LIBRARY_SLOT("sd_bus_", message_new_signal),
        TREZ_LIBRARY_SLOT("sd_bus_", message_peek_type),
        TREZ_LIBRARY_SLOT("sd_bus_", message_skip),
        TREZ_LIBRARY_SLOT("sd_bus_", send),
        TREZ_LIBRARY_SLOT("sd_bus_", set_address),
        TREZ_LIBRARY_SLOT("sd_bus_", set_bus_client),
        TREZ_LIBRARY_SLOT("sd_bus_", start),
        TREZ_LIBRARY_SLOT("sd_bus_", unref),
        posix::LibrarySlot{"sd_bus_new", reinterpret_cast<void*>(&fns.new_bus)},
    };
}

// Null when libsystemd cannot be loaded (said once on stderr).
const SdBusFunctions* SdBus();
// For code that only runs once SdBus() has given a table: the status-notifier
// items and the accessibility bridge make their connections only then.
inline const SdBusFunctions& Sd() { return *SdBus(); }

// A method's reply, filled by `fill` (which returns the library's result),
// then sent; released whatever happened.
template <class Fill>
int SendReply(sd_bus_message* call, Fill&& fill) {
    sd_bus_message* reply = nullptr;
    int r = Sd().message_new_method_return(call, &reply);
    if (r >= 0) r = fill(reply);
    if (r >= 0) r = Sd().send(nullptr, reply, nullptr);
    Sd().message_unref(reply);
    return r;
}

// SD_BUS_VTABLE_START names a variable of the library, which is not linked:
// tables start with this entry instead, and LoadedVtable() gives the copy
// that points into the loaded library.
#define TREZ_BUS_VTABLE_START                                                                                  \
    {                                                                                                          \
        .type = _SD_BUS_VTABLE_START, .flags = 0, .x = {.start = {.element_size = sizeof(sd_bus_vtable),      \
                                                                  .features = _SD_BUS_VTABLE_PARAM_NAMES,    \
                                                                  .vtable_format_reference = nullptr } }      \
    }
const sd_bus_vtable* LoadedVtable(const sd_bus_vtable* table);

}  // namespace trez::freedesktop
