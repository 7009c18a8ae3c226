/*
 * Looks up libsystemd's functions at run time and completes vtables with the format pointer that
 * only the loaded library can give.
 */
#include "platform/freedesktop/sd_bus_library.h"

#include <map>
#include <vector>

namespace trez::freedesktop {

const SdBusFunctions* SdBus() {
    return posix::LoadForRun<SdBusFunctions>(
        "libsystemd.so.0", "the icons go to an XEmbed tray only, and screen readers are not served");
}

const sd_bus_vtable* LoadedVtable(const sd_bus_vtable* table) {
    // One copy per table for the program's life: sd-bus keeps the pointer.
    static auto* copies = new std::map<const sd_bus_vtable*, std::vector<sd_bus_vtable>>;
    auto& copy = (*copies)[table];
    if (copy.empty()) {
        const sd_bus_vtable* end = table;
        while (end->type != _SD_BUS_VTABLE_END) ++end;
        // The end marker is copied too, so a filled copy is never empty and is not built again.
        copy.assign(table, end + 1);
        copy.front().x.start.vtable_format_reference = Sd().object_vtable_format;
    }
    // Stays valid as other tables are added, since map nodes do not move.
    return copy.data();
}

}  // namespace trez::freedesktop
