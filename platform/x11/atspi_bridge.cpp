#include "platform/x11/atspi_bridge.h"

#include <cstdlib>
#include <string_view>

#include "platform/x11/sd_bus_library.h"

namespace trez::x11 {

std::unique_ptr<AtspiBridge> AtspiBridge::Start(CoreEvents& core) {
    const char* no = std::getenv("NO_AT_BRIDGE");
    if (no && std::string_view(no) == "1") return nullptr;
    if (!SdBus()) return nullptr;
    std::unique_ptr<AtspiBridge> bridge(new AtspiBridge(core));
    AtspiServer* server = &bridge->server_;
    bridge->link_ = AtspiLink::Start([server](sd_bus* bus) { server->Attach(bus); }, [server] { server->Detach(); });
    if (!bridge->link_) return nullptr;
    return bridge;
}

void AtspiBridge::Process() {
    link_->Process();
    // The registration goes out once the bus has named us; its answer
    // comes in a later round.
    if (link_->Bus() && server_.Process()) link_->MarkRegistered();
}

}  // namespace trez::x11
