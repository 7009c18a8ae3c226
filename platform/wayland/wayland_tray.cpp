#include "platform/wayland/wayland_tray.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace trez::wayland {

// The probe asks at once; its answer comes while start-up makes its windows.
WaylandTray::WaylandTray(IconMessage post)
    : post_(std::move(post)), probe_(freedesktop::BusProbe::Start(freedesktop::SniTray::kWatcherName, &no_bus_)) {}

WaylandTray::~WaylandTray() = default;

// Settled at the first icon, not before.
void WaylandTray::Settle() {
    if (settled_) return;
    settled_ = true;
    constexpr int kAnswerMs = 3000;  // a bus that does not answer must not hold up the start for long
    if (probe_ && probe_->Answer(kAnswerMs) == freedesktop::BusProbe::State::Unowned) return;
    if (no_bus_) {
        std::fprintf(stderr, "trezvanik: no session bus: the icons have nowhere to show\n");
        return;
    }
    ConnectBus();
}

void WaylandTray::ConnectBus() {
    probe_.reset();
    probe_slot_ = 0;
    sni_ = freedesktop::SniTray::Connect(post_);
    if (!sni_) return;
    // The items are made in the order the icons came.
    for (const auto& r : records_) sni_->Add(r);
    records_.clear();
}

bool WaylandTray::Add(const TrayIconInfo& icon) {
    Settle();
    if (sni_) return sni_->Add(icon);
    if (no_bus_ || (!probe_ && settled_)) return false;
    // Kept for the watcher to come: it gets them when it does.
    records_.push_back(icon);
    return true;
}

void WaylandTray::Delete(HWND hwnd, UINT id) {
    if (sni_) {
        sni_->Delete(hwnd, id);
        return;
    }
    std::erase_if(records_, [&](const TrayIconInfo& r) { return r.hwnd == hwnd && r.id == id; });
}

int WaylandTray::AppendWaits(std::vector<pollfd>& fds) {
    int timeout = -1;
    if (sni_) {
        sni_->AppendPollFds(fds);
        timeout = sni_->TimeoutMs();
    }
    probe_slot_ = 0;
    if (probe_) {
        probe_slot_ = fds.size();
        fds.push_back({probe_->fd(), POLLIN, 0});
    }
    return timeout;
}

void WaylandTray::Polled(const std::vector<pollfd>& fds) {
    if (probe_slot_ && probe_slot_ < fds.size() && fds[probe_slot_].revents) probe_ready_ = true;
    probe_slot_ = 0;
}

void WaylandTray::Process() {
    if (probe_ready_ && probe_) {
        probe_ready_ = false;
        const freedesktop::BusProbe::State state = probe_->Process();
        // A watcher came: the items may show now. A bus gone has none to offer.
        if (state == freedesktop::BusProbe::State::Changed) ConnectBus();
        else if (state == freedesktop::BusProbe::State::Failed) probe_.reset();
    }
    if (sni_) sni_->Process();
}

}  // namespace trez::wayland
