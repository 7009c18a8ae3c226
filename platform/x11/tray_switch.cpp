// Which notification-area protocol the icons use: StatusNotifierItems while a
// watcher with a host is on the session bus, XEmbed docking otherwise. The
// icons follow the watcher as it comes and goes, never in both at once. Until
// a watcher is seen, a probe listens for one in place of the bus library.
#include "platform/x11/x11_backend.h"

#include <algorithm>

#include "platform/x11/bus_probe.h"
#include "platform/x11/sni_tray.h"

namespace trez::x11 {

// Settled at the first icon, not before: the probe's answer comes while
// start-up makes its windows.
void X11Backend::SettleTrayBus() {
    if (bus_settled_) return;
    bus_settled_ = true;
    constexpr int kAnswerMs = 3000;  // a bus that does not answer must not hold up the start for long
    if (bus_probe_ && bus_probe_->Answer(kAnswerMs) == BusProbe::State::Unowned) return;
    // A watcher, or a bus only the full library can read.
    ConnectTrayBus();
    on_sni_ = sni_ && sni_->Available();
}

void X11Backend::ConnectTrayBus() {
    bus_probe_.reset();
    sni_ = SniTray::Connect();
}

bool X11Backend::TrayAdd(const TrayIconInfo& icon) {
    SettleTrayBus();
    bool added = on_sni_ ? sni_->Add(icon) : XembedAdd(icon);
    if (added) tray_records_.push_back(icon);
    return added;
}

void X11Backend::TrayDelete(HWND hwnd, UINT id) {
    auto it = std::find_if(tray_records_.begin(), tray_records_.end(),
                           [&](const TrayIconInfo& r) { return r.hwnd == hwnd && r.id == id; });
    if (it == tray_records_.end()) return;
    tray_records_.erase(it);
    if (on_sni_) sni_->Delete(hwnd, id);
    else XembedDelete(hwnd, id);
}

void X11Backend::FollowTrayProtocol() {
    bool want_sni = sni_ && sni_->Available();
    if (want_sni == on_sni_) return;
    on_sni_ = want_sni;
    // Out of one protocol before into the other; the order of adding is kept.
    if (want_sni) {
        for (const auto& r : tray_records_) XembedDelete(r.hwnd, r.id);
        for (const auto& r : tray_records_) sni_->Add(r);
    } else {
        if (sni_) sni_->Clear();
        for (const auto& r : tray_records_) XembedAdd(r);
    }
}

}  // namespace trez::x11
