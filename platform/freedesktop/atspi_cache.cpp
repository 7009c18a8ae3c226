// The Cache interface: every object at once, which a client's library reads
// when it first meets the application instead of asking object by object.
#include <errno.h>

#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

// Writes objects with their references, place, interfaces, name, role and states as items for
// clients that keep a copy of the tree. OnGetItems collects the whole tree in one reply: the
// application, then each window it can read, followed by that window's children. The fields must
// be appended in the order of the container's signature, which the table repeats for GetItems and
// AddAccessible. After a negative result nothing more is appended, and that result is returned.
int AppendCacheItem(sd_bus_message* m, const AtspiServer& server, const AtspiObject& o, const AccessibleNode* node,
                    int children) {
    std::uint32_t states[2];
    AtspiStates(o, node, states);
    int r = Sd().message_open_container(m, 'r', "(so)(so)(so)iiassusau");
    if (r >= 0) r = server.AppendRef(m, o);
    if (r >= 0) r = server.AppendRef(m, AtspiObject{});
    if (r >= 0) r = server.AppendParentRef(m, o);
    if (r >= 0) r = Sd().message_append(m, "ii", IndexInParent(server, o), children);
    if (r >= 0) r = AppendInterfaces(m, o, node);
    if (r >= 0) r = Sd().message_append(m, "sus", AtspiName(server, o, node).c_str(), AtspiRole(o, node), "");
    if (r >= 0) r = Sd().message_append_array(m, 'u', states, sizeof states);
    return r < 0 ? r : Sd().message_close_container(m);
}

namespace {

int OnGetItems(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const auto& server = *static_cast<const AtspiServer*>(userdata);
    return SendReply(m, [&](sd_bus_message* reply) {
        int r = Sd().message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
        const auto shown = server.Tree().AccessibleWindows();
        // The application has no node in the tree, hence the null; its children are the shown
        // windows.
        if (r >= 0) r = AppendCacheItem(reply, server, AtspiObject{}, nullptr, static_cast<int>(shown.size()));
        for (HWND h : shown) {
            auto w = server.Tree().AccessibleSnapshot(h);
            // A window that can no longer be read is left out. After a failed append `r` stays
            // negative, so the remaining windows write nothing.
            if (!w || r < 0) continue;
            const int n = static_cast<int>(w->children.size());
            r = AppendCacheItem(reply, server, {AtspiObject::kWindow, h, -1}, &w->window, n);
            // A window with three children gives four items: itself with a count of 3, then
            // children 0 to 2 with a count of 0.
            for (int i = 0; i < n && r >= 0; ++i)
                r = AppendCacheItem(reply, server, {AtspiObject::kChild, h, i}, &w->children[static_cast<size_t>(i)], 0);
        }
        if (r >= 0) r = Sd().message_close_container(reply);
        return r;
    });
}

}  // namespace

const sd_bus_vtable kAtspiCache[] = {
    TREZ_BUS_VTABLE_START,
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", OnGetItems, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("AddAccessible", "((so)(so)(so)iiassusau)", 0),
    SD_BUS_SIGNAL("RemoveAccessible", "(so)", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace trez::freedesktop
