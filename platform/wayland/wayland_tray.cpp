#include "platform/wayland/wayland_tray.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace trez::wayland {

WaylandTray::WaylandTray(IconMessage post, freedesktop::ActivationToken* tokens)
    : sni_(std::move(post), [this] { GiveRecords(); }, tokens) {}

WaylandTray::~WaylandTray() = default;

// The items are made in the order the icons came.
void WaylandTray::GiveRecords() {
    for (const auto& r : records_) sni_.Items()->Add(r);
    records_.clear();
}

bool WaylandTray::Add(const TrayIconInfo& icon) {
    if (sni_.Settle() == freedesktop::SniConnector::Settled::NoBus)
        std::fprintf(stderr, "trezvanik: no session bus: the icons have nowhere to show\n");
    if (sni_.Items()) return sni_.Items()->Add(icon);
    if (sni_.NoBus() || !sni_.Probing()) return false;
    // Kept for the watcher to come: it gets them when it does.
    records_.push_back(icon);
    return true;
}

void WaylandTray::Delete(HWND hwnd, UINT id) {
    if (sni_.Items()) {
        sni_.Items()->Delete(hwnd, id);
        return;
    }
    std::erase_if(records_, [&](const TrayIconInfo& r) { return r.hwnd == hwnd && r.id == id; });
}

}  // namespace trez::wayland
