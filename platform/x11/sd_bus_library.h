// The functions the status-notifier items take from libsystemd's sd-bus,
// which is loaded only when a watcher is on the session bus: an XEmbed
// desktop never maps it.
#pragma once
#include <systemd/sd-bus.h>

#include <array>

#include "platform/core/loaded_library.h"

namespace trez::x11 {

// Calls go through these pointers instead of linked symbols. decltype only reads the header's
// declarations, so each pointer has the exact signature while the executable gets no reference to
// libsystemd.
struct SdBusFunctions {
    // The one entry that is data, not a function: the slot receives the address of the library's
    // variable.
    const unsigned* object_vtable_format;  // what a vtable's first entry points to
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout;
    decltype(&sd_bus_add_match) add_match;
    decltype(&sd_bus_add_object_vtable) add_object_vtable;
    decltype(&sd_bus_call_method) call_method;
    decltype(&sd_bus_call_method_async) call_method_async;
    decltype(&sd_bus_flush_close_unref) flush_close_unref;
    // get_events, get_fd and get_timeout tell a poll loop what to wait for, and process then does
    // the work.
    decltype(&sd_bus_get_events) get_events;
    decltype(&sd_bus_get_fd) get_fd;
    decltype(&sd_bus_get_property_trivial) get_property_trivial;
    // Yields a point in time on the monotonic clock, in microseconds, not a duration; a poll
    // timeout needs the current time subtracted.
    decltype(&sd_bus_get_timeout) get_timeout;
    decltype(&sd_bus_get_unique_name) get_unique_name;
    decltype(&sd_bus_is_open) is_open;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_slot_unref) slot_unref;
    decltype(&sd_bus_reply_method_return) reply_method_return;
    // Variadic, as is message_read: the compiler does not check the arguments against the type
    // string, so their number and widths must match it.
    decltype(&sd_bus_message_append) message_append;
    decltype(&sd_bus_message_append_array) message_append_array;
    decltype(&sd_bus_message_open_container) message_open_container;
    decltype(&sd_bus_message_close_container) message_close_container;
    decltype(&sd_bus_message_enter_container) message_enter_container;
    decltype(&sd_bus_message_read) message_read;
    decltype(&sd_bus_message_get_sender) message_get_sender;
    decltype(&sd_bus_message_is_method_error) message_is_method_error;
    decltype(&sd_bus_message_unref) message_unref;
};

// Pairs each symbol's name with the address of the member that receives it: 25 functions and one
// variable make 26. A new function needs a member, a slot and a higher count; a member without a
// slot is never filled in. The slots point into `fns`, which must stay where it is until they have
// been used. Member names must be the symbol's name without the "sd_bus_" prefix.
inline std::array<LibrarySlot, 26> Slots(SdBusFunctions& fns) {
    return {
        LibrarySlot{"sd_bus_object_vtable_format", reinterpret_cast<void*>(&fns.object_vtable_format)},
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
    };
}

// Null when libsystemd cannot be loaded (said once on stderr).
const SdBusFunctions* SdBus();

}  // namespace trez::x11
