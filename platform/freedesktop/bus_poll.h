// sd-bus connections in the backend's one poll(): shared by every D-Bus
// user (status-notifier items, the accessibility bus).
#pragma once
#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <vector>

namespace trez::freedesktop {

// The connection's descriptor and what it waits for; nothing once closed.
void AppendBusPollFd(sd_bus* bus, std::vector<pollfd>& fds);
// Lowers `earliest` (monotonic microseconds) to the bus's next deadline.
void LowerToBusTimeout(sd_bus* bus, std::uint64_t& earliest);
// Milliseconds from now until `earliest`, -1 for none.
int MsUntil(std::uint64_t earliest);
// Handles everything the connection has read or can write; never blocks.
void DrainBus(sd_bus* bus);

}  // namespace trez::freedesktop
