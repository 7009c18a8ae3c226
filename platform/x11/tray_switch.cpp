// Which notification-area protocol the icons use: StatusNotifierItems while a
// watcher with a host is on the session bus, XEmbed docking otherwise. The
// icons follow the watcher as it comes and goes, never in both at once. Until
// a watcher is seen, a probe listens for one in place of the bus library.
#include "platform/x11/tray_switch.h"

#include <algorithm>

namespace trez::x11 {

// The probe asks at once; its answer comes while start-up makes its windows.
TraySwitch::TraySwitch(const Connection& c, const freedesktop::IconMessage& post)
    : post_(post), probe_(freedesktop::BusProbe::Start(freedesktop::SniTray::kWatcherName, &no_bus_)), xembed_(c, post) {}

TraySwitch::~TraySwitch() = default;

// Settled at the first icon, not before.
void TraySwitch::Settle() {
    if (settled_) return;
    settled_ = true;
    constexpr int kAnswerMs = 3000;  // a bus that does not answer must not hold up the start for long
    if (probe_ && probe_->Answer(kAnswerMs) == freedesktop::BusProbe::State::Unowned) return;
    // No bus at all: nothing to load the library for.
    if (no_bus_) return;
    // A watcher, or a bus only the full library can read.
    ConnectBus();
    on_sni_ = sni_ && sni_->Available();
}

void TraySwitch::ConnectBus() {
    probe_.reset();
    probe_slot_ = 0;
    sni_ = freedesktop::SniTray::Connect(post_);
}

bool TraySwitch::Add(const TrayIconInfo& icon) {
    Settle();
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

int TraySwitch::AppendWaits(std::vector<pollfd>& fds) {
    int timeout = xembed_.TimeoutMs();
    if (sni_) {
        sni_->AppendPollFds(fds);
        int bus = sni_->TimeoutMs();
        if (bus >= 0 && (timeout < 0 || bus < timeout)) timeout = bus;
    }
    probe_slot_ = 0;
    if (probe_) {
        probe_slot_ = fds.size();
        fds.push_back({probe_->fd(), POLLIN, 0});
    }
    return timeout;
}

void TraySwitch::Polled(const std::vector<pollfd>& fds) {
    if (probe_slot_ && probe_slot_ < fds.size() && fds[probe_slot_].revents) probe_ready_ = true;
    probe_slot_ = 0;
}

void TraySwitch::Process() {
    if (probe_ready_ && probe_) {
        probe_ready_ = false;
        const freedesktop::BusProbe::State state = probe_->Process();
        // A watcher came: the items may show now. A bus gone has none to offer.
        if (state == freedesktop::BusProbe::State::Changed) ConnectBus();
        else if (state == freedesktop::BusProbe::State::Failed) probe_.reset();
    }
    if (sni_) {
        sni_->Process();
        FollowProtocol();
    }
    xembed_.RunTimers();
}

}  // namespace trez::x11
