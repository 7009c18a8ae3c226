#include "platform/freedesktop/atspi_bridge.h"

#include <cstdlib>
#include <string_view>

#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

std::unique_ptr<AtspiBridge> AtspiBridge::Start(AccessibleTree& tree) {
    const char* no = std::getenv("NO_AT_BRIDGE");
    if (no && std::string_view(no) == "1") return nullptr;
    bool none = false;
    std::unique_ptr<AtspiStatusWatch> follow = AtspiStatusWatch::Start(&none);
    if (!follow && none) return nullptr;
    std::unique_ptr<AtspiBridge> bridge(new AtspiBridge(tree));
    bridge->status_watch_ = std::move(follow);
    if (!bridge->status_watch_ && !bridge->Link()) return nullptr;
    return bridge;
}

bool AtspiBridge::Link() {
    if (!SdBus()) return false;
    AtspiServer* server = &server_;
    link_ = AtspiLink::Start([server](sd_bus* bus) { server->Attach(bus); }, [server] { server->Detach(); });
    return link_ != nullptr;
}

void AtspiBridge::AppendFds(std::vector<pollfd>& fds) const {
    if (status_watch_) fds.push_back({status_watch_->fd(), POLLIN, 0});
    if (link_) link_->AppendPollFds(fds);
}

void AtspiBridge::Dispatch(std::span<const pollfd>) {
    if (status_watch_) {
        const bool alive = status_watch_->Process();
        if (alive && !status_watch_->On()) return;
        // On: the link asks again itself. Gone: nothing left to follow.
        status_watch_.reset();
        if (!alive || !Link()) return;
    }
    if (!link_) return;
    link_->Process();
    // The registration goes out once the bus has named us; its answer
    // comes in a later round.
    if (link_->Bus() && server_.Process()) link_->MarkRegistered();
}

}  // namespace trez::freedesktop
