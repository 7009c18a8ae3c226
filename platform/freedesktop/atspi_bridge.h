// Screen readers on this desktop: the desktop's switch, the link to the
// accessibility bus and the tree served on it, as one piece the backend's
// loop waits on. While the switch is off it is followed on a plain socket,
// and the bus library is not loaded.
#pragma once
#include <poll.h>

#include <memory>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/freedesktop/atspi_link.h"
#include "platform/freedesktop/atspi_server.h"
#include "platform/freedesktop/atspi_status_watch.h"
#include "platform/posix/poll_loop.h"

namespace trez::freedesktop {

class AtspiBridge final : public posix::PollSource {
public:
    // Null when the user said no (NO_AT_BRIDGE=1) or there is no session bus.
    static std::unique_ptr<AtspiBridge> Start(AccessibleTree& tree);
    AtspiBridge(const AtspiBridge&) = delete;
    AtspiBridge& operator=(const AtspiBridge&) = delete;

    void AppendFds(std::vector<pollfd>& fds) const override;
    int TimeoutMs() const override { return link_ ? link_->TimeoutMs() : -1; }
    // Handles requests and the desktop's state; never runs the program: a
    // client's action is only posted.
    void Dispatch(std::span<const pollfd> polled) override;
    void Changed(const AccessibleEvent& ev) { server_.Changed(ev); }

private:
    explicit AtspiBridge(AccessibleTree& tree) : server_(tree) {}
    // The switch is on, or a bus only the library can read: the link.
    bool Link();

    AtspiServer server_;
    std::unique_ptr<AtspiStatusWatch> status_watch_;  // until it is on
    std::unique_ptr<AtspiLink> link_;
};

}  // namespace trez::freedesktop
