/*
 * Lets one poll() serve sd-bus connections: the caller gathers descriptors and the earliest
 * deadline, turns that into poll's timeout, then drains each bus.
 */
#include "platform/freedesktop/bus_poll.h"

#include <algorithm>
#include <climits>

#include "platform/posix/monotonic_clock.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

void AppendBusPollFd(sd_bus* bus, std::vector<pollfd>& fds) {
    if (!bus) return;
    int events = Sd().get_events(bus);
    int fd = Sd().get_fd(bus);
    if (events < 0 || fd < 0) return;  // closed: nothing more will come
    fds.push_back({fd, static_cast<short>(events), 0});
}

void LowerToBusTimeout(sd_bus* bus, std::uint64_t& earliest) {
    std::uint64_t t = UINT64_MAX;
    if (bus && Sd().get_timeout(bus, &t) > 0) earliest = std::min(earliest, t);
}

int MsUntil(std::uint64_t earliest) {
    if (earliest == UINT64_MAX) return -1;
    const std::uint64_t now = posix::MonotonicUs();
    if (earliest <= now) return 0;
    // Rounds up, so that poll() does not wake before the deadline and spin: 1500 us left gives 2
    // ms, not 1.
    return static_cast<int>(std::min<std::uint64_t>((earliest - now + 999) / 1000, INT_MAX));
}

void DrainBus(sd_bus* bus) {
    if (!bus) return;
    while (Sd().process(bus, nullptr) > 0) {
    }
}

}  // namespace trez::freedesktop
