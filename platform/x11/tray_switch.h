// The notification area as the backend sees it: one of two protocols, chosen
// while the program runs.
#pragma once
#include <memory>
#include <vector>

#include "platform/freedesktop/sni_connector.h"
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
    bool AllShown() const override { return on_sni_ ? sni_.Items()->AllShown() : xembed_.AllShown(); }

    // The docking protocol's window events; false for any other.
    bool HandleEvent(XEvent& ev) { return xembed_.HandleEvent(ev); }
    // The session bus's descriptors, and the earliest moment either protocol
    // needs to run. The dispatch handles the bus's traffic, a change of
    // protocol and the timers.
    void AppendFds(std::vector<pollfd>& fds) const override;
    int TimeoutMs() const override;
    void Dispatch(std::span<const pollfd> polled) override;

private:
    freedesktop::TrayArea& Current() { return on_sni_ ? static_cast<freedesktop::TrayArea&>(*sni_.Items()) : xembed_; }
    void MoveToWantedProtocol();

    freedesktop::SniConnector sni_;
    XembedTray xembed_;
    bool on_sni_ = false;
    // Every icon added, in order: a copy of the core's registry (tray.cpp),
    // which owns them; kept to move the icons to the other protocol.
    std::vector<TrayIconInfo> records_;
};

}  // namespace trez::x11
