// The server's life on one connection: the objects put on the bus, the
// registry told of the application once the bus has named us.
#include "platform/freedesktop/atspi_server.h"

#include <errno.h>

#include <algorithm>
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// Carries the server through one bus connection. Attach registers the handlers and records the
// windows present, then Process, called repeatedly, waits for the bus to name us and sends one
// Embed call to the registry. OnEmbedded stores the registry's answer and sets embedded_, which
// opens the way for events in Changed. Detach undoes all of this and must run before the
// connection is closed, since the slots belong to it.
constexpr const char* kTreePrefix = "/org/a11y/atspi/accessible";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";

}  // namespace

void AtspiServer::Attach(sd_bus* bus) {
    // Attaching twice is fine: the old slots and registration state go before the new bus is
    // stored.
    Detach();
    bus_ = bus;
    struct Table {
        const char* interface;
        const sd_bus_vtable* vtable;
        sd_bus_object_find_t find;
    };
    // Paths are answered from the tree as it is at each question: there is
    // no object to keep in step with the windows.
    const Table tables[] = {
        {"org.a11y.atspi.Accessible", kAtspiAccessible, FindAccessible},
        {"org.a11y.atspi.Application", kAtspiApplication, FindApplication},
        {"org.a11y.atspi.Component", kAtspiComponent, FindComponent},
        {"org.a11y.atspi.Text", kAtspiText, FindText},
        {"org.a11y.atspi.Action", kAtspiAction, FindAction},
    };
    for (const Table& t : tables) {
        sd_bus_slot* slot = nullptr;
        // A fallback table answers for the prefix and every path below it, with the find function
        // deciding whether an object exists and has the interface. A table that cannot be added is
        // skipped and the others still serve. The bus holds a plain pointer to this server, so the
        // slots must be released before it dies.
        if (Sd().add_fallback_vtable(bus_, &slot, kTreePrefix, t.interface, LoadedVtable(t.vtable), t.find, this) >= 0)
            slots_.push_back(slot);
    }
    sd_bus_slot* slot = nullptr;
    if (Sd().add_object_vtable(bus_, &slot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", LoadedVtable(kAtspiCache), this) >= 0)
        slots_.push_back(slot);
    // Windows already up are recorded without events, so that a later hide or destroy finds its
    // entry and a repeated show is recognised.
    shown_.clear();
    known_.clear();
    for (HWND h : core_.AccessibleWindows())
        if (auto w = core_.AccessibleSnapshot(h)) {
            shown_.push_back({h, AccessibleUtf8(w->window.name), static_cast<int>(w->children.size())});
            known_[h] = shown_.back().children;
        }
    focus_ = {};
}

// Releasing the slot of a pending Embed call cancels it, so OnEmbedded cannot run for a connection
// that is gone. On a server never attached this does nothing harmful, as null slots are accepted.
void AtspiServer::Detach() {
    embed_call_ = Sd().slot_unref(embed_call_);
    for (sd_bus_slot* s : slots_) Sd().slot_unref(s);
    slots_.clear();
    bus_ = nullptr;
    embed_sent_ = embedded_ = false;
    name_.clear();
    desktop_name_.clear();
    desktop_path_.clear();
    app_id_ = 0;
}

bool AtspiServer::Process() {
    // After the call is sent this only reports whether the answer has come; before that, each call
    // tries again until the bus is ready.
    if (!bus_ || embed_sent_) return embedded_;
    // Our name is in the registration; asking for it before the bus has
    // answered our hello would wait for that answer.
    if (Sd().is_ready(bus_) <= 0) return false;
    const char* unique = nullptr;
    if (Sd().get_unique_name(bus_, &unique) < 0 || !unique) return false;
    name_ = unique;
    // Set before the call, so even a failed send is not repeated until the next Attach.
    embed_sent_ = true;
    if (Sd().call_method_async(bus_, &embed_call_, kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed",
                                 OnEmbedded, this, "(so)", name_.c_str(), kRootPath) < 0)
        embed_call_ = nullptr;
    return false;
}

// An error or unreadable reply leaves embedded_ false, so Process keeps returning false and
// Changed stays silent on this connection.
int AtspiServer::OnEmbedded(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* server = static_cast<AtspiServer*>(self);
    server->embed_call_ = Sd().slot_unref(server->embed_call_);
    const char *name = nullptr, *path = nullptr;
    if (Sd().message_is_method_error(m, nullptr) || Sd().message_read(m, "(so)", &name, &path) < 0) return 0;
    // The strings belong to the message and are copied to outlive it.
    server->desktop_name_ = name ? name : "";
    server->desktop_path_ = path ? path : "";
    server->embedded_ = true;
    return 0;
}

int AtspiServer::AppendRef(sd_bus_message* m, const AtspiObject& o) const {
    return Sd().message_append(m, "(so)", name_.c_str(), o.Path().c_str());
}

// Goes one level up: child 2 of a window gives that window, a window gives the root, and the root
// gives the registry's desktop.
int AtspiServer::AppendParentRef(sd_bus_message* m, const AtspiObject& o) const {
    switch (o.kind) {
        case AtspiObject::kRoot:
            // Until the registry has answered there is no desktop to name, so the null reference
            // is given instead.
            if (desktop_path_.empty()) return Sd().message_append(m, "(so)", "", kNullPath);
            return Sd().message_append(m, "(so)", desktop_name_.c_str(), desktop_path_.c_str());
        case AtspiObject::kWindow: return AppendRef(m, AtspiObject{});
        case AtspiObject::kChild: return AppendRef(m, {AtspiObject::kWindow, o.hwnd, -1});
    }
    return -EINVAL;
}

}  // namespace trez::freedesktop
