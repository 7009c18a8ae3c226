// The notification area on Wayland: StatusNotifierItems on the session bus,
// the one protocol there is. Until a watcher is seen, a probe listens for
// one in place of the bus library, and the icons wait for it.
#pragma once
#include <poll.h>

#include <memory>
#include <vector>

#include "platform/freedesktop/bus_probe.h"
#include "platform/freedesktop/sni_tray.h"

namespace trez::wayland {

using IconMessage = freedesktop::IconMessage;

class WaylandTray {
public:
    explicit WaylandTray(IconMessage post);
    ~WaylandTray();
    WaylandTray(const WaylandTray&) = delete;
    WaylandTray& operator=(const WaylandTray&) = delete;

    // False only when there is no session bus to show icons on.
    bool Add(const TrayIconInfo& icon);
    void Delete(HWND hwnd, UINT id);
    // A watcher with a host has every icon.
    bool AllShown() const { return sni_ && sni_->Available(); }

    // What a blocking wait also watches, and the earliest moment the bus
    // needs to run (-1 for none).
    int AppendWaits(std::vector<pollfd>& fds);
    // After the wait: what it found on the descriptors it added.
    void Polled(const std::vector<pollfd>& fds);
    // Never blocks.
    void Process();

private:
    void Settle();
    void ConnectBus();

    IconMessage post_;
    bool no_bus_ = false;
    std::unique_ptr<freedesktop::BusProbe> probe_;
    bool settled_ = false;
    std::size_t probe_slot_ = 0;  // its place in the last wait's descriptors, 0 for none
    bool probe_ready_ = false;
    std::unique_ptr<freedesktop::SniTray> sni_;
    std::vector<TrayIconInfo> records_;  // every icon added, in order, until the items take them
};

}  // namespace trez::wayland
