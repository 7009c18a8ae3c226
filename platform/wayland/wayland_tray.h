// The notification area on Wayland: StatusNotifierItems on the session bus,
// the one protocol there is. Until a watcher is seen, the icons wait for it.
#pragma once
#include <poll.h>

#include <memory>
#include <vector>

#include "platform/freedesktop/sni_connector.h"
#include "platform/posix/poll_loop.h"

namespace trez::wayland {

using IconMessage = freedesktop::IconMessage;

class WaylandTray final : public posix::PollSource {
public:
    // `tokens`: the hosts' focus tokens and the clicks they come with.
    WaylandTray(IconMessage post, freedesktop::ActivationToken* tokens);
    ~WaylandTray() override;
    WaylandTray(const WaylandTray&) = delete;
    WaylandTray& operator=(const WaylandTray&) = delete;

    // False only when there is no session bus to show icons on.
    bool Add(const TrayIconInfo& icon);
    void Delete(HWND hwnd, UINT id);
    // A watcher with a host has every icon.
    bool AllShown() const { return sni_.Items() && sni_.Items()->Available(); }

    // The session bus's descriptors (or the probe's) and the earliest moment
    // the bus needs to run; the dispatch handles its traffic and a watcher
    // that came.
    void AppendFds(std::vector<pollfd>& fds) const override { sni_.AppendFds(fds); }
    int TimeoutMs() const override { return sni_.TimeoutMs(); }
    void Dispatch(std::span<const pollfd> polled) override { sni_.Dispatch(polled); }

private:
    void GiveRecords();

    std::vector<TrayIconInfo> records_;  // every icon added, in order, until the items take them
    freedesktop::SniConnector sni_;
};

}  // namespace trez::wayland
