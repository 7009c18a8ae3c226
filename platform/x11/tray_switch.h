// The notification area as the backend sees it: one of two protocols, chosen
// while the program runs.
#pragma once
#include <poll.h>

#include <memory>
#include <vector>

#include "platform/freedesktop/bus_probe.h"
#include "platform/freedesktop/sni_tray.h"
#include "platform/x11/xembed_tray.h"

namespace trez::x11 {

class TraySwitch final : public freedesktop::TrayArea {
public:
    TraySwitch(const Connection& c, const freedesktop::IconMessage& post);
    ~TraySwitch() override;

    bool Add(const TrayIconInfo& icon) override;
    void Delete(HWND hwnd, UINT id) override;
    void Clear() override;
    bool AllShown() const override { return on_sni_ ? sni_->AllShown() : xembed_.AllShown(); }

    // The docking protocol's window events; false for any other.
    bool HandleEvent(XEvent& ev) { return xembed_.HandleEvent(ev); }
    // What a blocking wait also watches: the session bus's descriptors, and
    // the earliest moment either protocol needs to run (-1 for none).
    int AppendWaits(std::vector<pollfd>& fds);
    // After the wait: what it found on the descriptors it added.
    void Polled(const std::vector<pollfd>& fds);
    // Never blocks: the bus's traffic, a change of protocol, the timers.
    void Process();

private:
    freedesktop::TrayArea& Current() { return on_sni_ ? static_cast<freedesktop::TrayArea&>(*sni_) : xembed_; }
    void Settle();
    void ConnectBus();
    void FollowProtocol();

    freedesktop::IconMessage post_;
    // Until a watcher is seen, only a probe listens on the session bus: the
    // bus library is loaded when one is there.
    bool no_bus_ = false;  // before the probe, which sets it
    std::unique_ptr<freedesktop::BusProbe> probe_;
    bool settled_ = false;
    std::size_t probe_slot_ = 0;  // its place in the last wait's descriptors, 0 for none
    bool probe_ready_ = false;
    std::unique_ptr<freedesktop::SniTray> sni_;  // null without a session bus, or no watcher so far
    XembedTray xembed_;
    bool on_sni_ = false;
    std::vector<TrayIconInfo> records_;  // every icon added, in order
};

}  // namespace trez::x11
