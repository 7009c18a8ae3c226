// The notification area as the backend sees it: one of two protocols, chosen
// while the program runs.
#pragma once
#include <memory>
#include <vector>

#include "platform/freedesktop/bus_probe.h"
#include "platform/freedesktop/sni_tray.h"
#include "platform/posix/poll_loop.h"
#include "platform/x11/xembed_tray.h"

namespace trez::x11 {

class TraySwitch final : public freedesktop::TrayArea, public posix::PollSource {
public:
    TraySwitch(const Connection& c, const freedesktop::IconMessage& post);
    ~TraySwitch() override;

    bool Add(const TrayIconInfo& icon) override;
    void Delete(HWND hwnd, UINT id) override;
    void Clear() override;
    bool AllShown() const override { return on_sni_ ? sni_->AllShown() : xembed_.AllShown(); }

    // The docking protocol's window events; false for any other.
    bool HandleEvent(XEvent& ev) { return xembed_.HandleEvent(ev); }
    // The session bus's descriptors, and the earliest moment either protocol
    // needs to run. The dispatch handles the bus's traffic, a change of
    // protocol and the timers.
    void AppendFds(std::vector<pollfd>& fds) const override;
    int TimeoutMs() const override;
    void Dispatch(std::span<const pollfd> polled) override;

private:
    freedesktop::TrayArea& Current() { return on_sni_ ? static_cast<freedesktop::TrayArea&>(*sni_) : xembed_; }
    void ChooseProtocol();
    void ConnectBus();
    void MoveToWantedProtocol();

    freedesktop::IconMessage post_;
    // Until a watcher is seen, only a probe listens on the session bus: the
    // bus library is loaded when one is there.
    bool no_bus_ = false;  // before the probe, which sets it
    std::unique_ptr<freedesktop::BusProbe> probe_;
    bool protocol_chosen_ = false;
    std::unique_ptr<freedesktop::SniTray> sni_;  // null without a session bus, or no watcher so far
    XembedTray xembed_;
    bool on_sni_ = false;
    // Every icon added, in order: a copy of the core's registry (tray.cpp),
    // which owns them; kept to move the icons to the other protocol.
    std::vector<TrayIconInfo> records_;
};

}  // namespace trez::x11
