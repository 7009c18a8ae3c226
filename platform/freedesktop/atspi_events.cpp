// The tree's changes put on the bus: each signal the mapping
// (atspi_changes.cpp) decides on goes out as one message.
#include <string>

#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

namespace {

// An event's any_data: its type, and the value appended.
int AppendData(const AtspiServer& server, sd_bus_message* m, const AtspiSignal& s) {
    switch (s.data) {
        case AtspiSignal::Data::Zero: {
            int r = Sd().message_open_container(m, 'v', "i");
            if (r >= 0) r = Sd().message_append(m, "i", 0);
            return r >= 0 ? Sd().message_close_container(m) : r;
        }
        case AtspiSignal::Data::Text: {
            int r = Sd().message_open_container(m, 'v', "s");
            if (r >= 0) r = Sd().message_append(m, "s", s.text.c_str());
            return r >= 0 ? Sd().message_close_container(m) : r;
        }
        case AtspiSignal::Data::Ref: {
            int r = Sd().message_open_container(m, 'v', "(so)");
            if (r >= 0) r = server.AppendRef(m, s.ref);
            return r >= 0 ? Sd().message_close_container(m) : r;
        }
        case AtspiSignal::Data::Bounds: {
            const Rect& b = s.bounds;
            int r = Sd().message_open_container(m, 'v', "(iiii)");
            if (r >= 0) r = Sd().message_append(m, "(iiii)", b.left, b.top, b.Width(), b.Height());
            return r >= 0 ? Sd().message_close_container(m) : r;
        }
    }
    return -1;
}

}  // namespace

void AtspiServer::Send(const AtspiSignal& s) {
    sd_bus_message* m = nullptr;
    int r = -1;
    switch (s.kind) {
        case AtspiSignal::Kind::CacheAdd:
            r = Sd().message_new_signal(bus_, &m, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "AddAccessible");
            if (r >= 0) r = AppendCacheItem(m, *this, s.object, &s.node, s.children);
            break;
        case AtspiSignal::Kind::CacheRemove:
            r = Sd().message_new_signal(bus_, &m, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "RemoveAccessible");
            if (r >= 0) r = AppendRef(m, s.object);
            break;
        case AtspiSignal::Kind::Event: {
            const std::string interface = std::string("org.a11y.atspi.Event.") + s.interface;
            r = Sd().message_new_signal(bus_, &m, s.object.Path().c_str(), interface.c_str(), s.member);
            if (r >= 0) r = Sd().message_append(m, "sii", s.detail, s.d1, s.d2);
            if (r >= 0) r = AppendData(*this, m, s);
            if (r >= 0) r = Sd().message_append(m, "a{sv}", 0);
            break;
        }
    }
    // A bus that cannot take the event loses it; the program goes on.
    if (r >= 0) Sd().send(bus_, m, nullptr);
    Sd().message_unref(m);
}

void AtspiServer::Changed(const AccessibleEvent& ev) {
    // Followed from the moment of connecting, though nothing is told until
    // the registry is asked to list us: a window shown or hidden while its
    // answer is on the way must still be told when it hides or shows again.
    if (!bus_) return;
    const std::vector<AtspiSignal> signals = AtspiSignalsFor(ev, tree_, sent_);
    if (!Telling()) return;
    for (const AtspiSignal& s : signals) Send(s);
}

}  // namespace trez::freedesktop
