// The notification area as the backend sees it: one of two protocols, chosen
// while the program runs.
#pragma once
#include <poll.h>

#include <memory>
#include <vector>

#include "platform/x11/sni_tray.h"
#include "platform/x11/xembed_tray.h"

namespace trez::x11 {

class TraySwitch final : public TrayArea {
public:
    TraySwitch(const Connection& c, const IconMessage& post);

    bool Add(const TrayIconInfo& icon) override;
    void Delete(HWND hwnd, UINT id) override;
    void Clear() override;

    // The docking protocol's window events; false for any other.
    bool HandleEvent(XEvent& ev) { return xembed_.HandleEvent(ev); }
    // What a blocking wait also watches: the session bus's descriptors, and
    // the earliest moment either protocol needs to run (-1 for none).
    int AppendWaits(std::vector<pollfd>& fds) const;
    // Never blocks: the bus's traffic, a change of protocol, the timers.
    void Process();

private:
    TrayArea& Current() { return on_sni_ ? static_cast<TrayArea&>(*sni_) : xembed_; }
    void FollowProtocol();

    std::unique_ptr<SniTray> sni_;  // null without a session bus
    XembedTray xembed_;
    bool on_sni_ = false;
    std::vector<TrayIconInfo> records_;  // every icon added, in order
};

}  // namespace trez::x11
