// Which notification-area protocol the icons use: StatusNotifierItems while a
// watcher with a host is on the session bus, XEmbed docking otherwise. The
// icons follow the watcher as it comes and goes, never in both at once.
#include "platform/x11/tray_switch.h"

#include <algorithm>

namespace trez::x11 {

TraySwitch::TraySwitch(const Connection& c, const IconMessage& post)
    : sni_(SniTray::Connect(post)), xembed_(c, post), on_sni_(sni_ && sni_->Available()) {}

bool TraySwitch::Add(const TrayIconInfo& icon) {
    bool added = Current().Add(icon);
    if (added) records_.push_back(icon);
    return added;
}

void TraySwitch::Delete(HWND hwnd, UINT id) {
    auto it = std::find_if(records_.begin(), records_.end(),
                           [&](const TrayIconInfo& r) { return r.hwnd == hwnd && r.id == id; });
    if (it == records_.end()) return;
    records_.erase(it);
    Current().Delete(hwnd, id);
}

void TraySwitch::Clear() {
    records_.clear();
    Current().Clear();
}

void TraySwitch::FollowProtocol() {
    bool want_sni = sni_ && sni_->Available();
    if (want_sni == on_sni_) return;
    // Out of one protocol before into the other; the order of adding is kept.
    Current().Clear();
    on_sni_ = want_sni;
    for (const auto& r : records_) Current().Add(r);
}

int TraySwitch::AppendWaits(std::vector<pollfd>& fds) const {
    int timeout = xembed_.TimeoutMs();
    if (sni_) {
        sni_->AppendPollFds(fds);
        int bus = sni_->TimeoutMs();
        if (bus >= 0 && (timeout < 0 || bus < timeout)) timeout = bus;
    }
    return timeout;
}

void TraySwitch::Process() {
    if (sni_) {
        sni_->Process();
        FollowProtocol();
    }
    xembed_.RunTimers();
}

}  // namespace trez::x11
