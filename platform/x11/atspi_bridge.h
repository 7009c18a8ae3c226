// Screen readers on this desktop: the link to the accessibility bus and the
// tree served on it, as one piece the backend's loop waits on.
#pragma once
#include <poll.h>

#include <memory>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/x11/atspi_link.h"
#include "platform/x11/atspi_server.h"

namespace trez::x11 {

class AtspiBridge {
public:
    // Null when the user said no (NO_AT_BRIDGE=1) or there is no session bus.
    static std::unique_ptr<AtspiBridge> Start(CoreEvents& core);
    AtspiBridge(const AtspiBridge&) = delete;
    AtspiBridge& operator=(const AtspiBridge&) = delete;

    void AppendPollFds(std::vector<pollfd>& fds) const { link_->AppendPollFds(fds); }
    int TimeoutMs() const { return link_->TimeoutMs(); }
    // Handles requests and the desktop's state; never blocks, never runs
    // the program: a client's action is only posted.
    void Process();
    void Changed(const AccessibleEvent& ev) { server_.Changed(ev); }

private:
    explicit AtspiBridge(CoreEvents& core) : server_(core) {}

    AtspiServer server_;
    std::unique_ptr<AtspiLink> link_;
};

}  // namespace trez::x11
