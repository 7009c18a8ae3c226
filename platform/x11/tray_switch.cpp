// Which notification-area protocol the icons use: StatusNotifierItems while a
// watcher with a host is on the session bus, XEmbed docking otherwise. The
// icons follow the watcher as it comes and goes, never in both at once.
#include "platform/x11/tray_switch.h"

#include <algorithm>

namespace trez::x11 {

TraySwitch::TraySwitch(const Connection& c, const freedesktop::IconMessage& post) : sni_(post), xembed_(c, post) {}

TraySwitch::~TraySwitch() = default;

bool TraySwitch::Add(const TrayIconInfo& icon) {
    // The protocol is chosen at the first icon, not before.
    if (sni_.Settle() == freedesktop::SniConnector::Settled::Connected)
        on_sni_ = sni_.Items() && sni_.Items()->Available();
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

void TraySwitch::MoveToWantedProtocol() {
    bool want_sni = sni_.Items() && sni_.Items()->Available();
    if (want_sni == on_sni_) return;
    // Out of one protocol before into the other; the order of adding is kept.
    Current().Clear();
    on_sni_ = want_sni;
    for (const auto& r : records_) Current().Add(r);
}

void TraySwitch::AppendFds(std::vector<pollfd>& fds) const { sni_.AppendFds(fds); }

int TraySwitch::TimeoutMs() const { return posix::EarlierTimeout(xembed_.TimeoutMs(), sni_.TimeoutMs()); }

void TraySwitch::Dispatch(std::span<const pollfd> polled) {
    sni_.Dispatch(polled);
    if (sni_.Items()) MoveToWantedProtocol();
    xembed_.RunTimers();
}

}  // namespace trez::x11
