#include "platform/freedesktop/atspi_link.h"

#include <cstdlib>
#include <string_view>

#include "platform/freedesktop/atspi_status.h"
#include "platform/freedesktop/bus_poll.h"
#include "platform/freedesktop/sd_bus_library.h"

namespace trez::freedesktop {

std::unique_ptr<AtspiLink> AtspiLink::Start(Connected on_connected, Lost on_lost) {
    sd_bus* session = nullptr;
    if (Sd().open_user(&session) < 0) return nullptr;
    std::unique_ptr<AtspiLink> link(new AtspiLink(session, std::move(on_connected), std::move(on_lost)));
    // The matches go out before the question, so no change slips between.
    // Both are asked without waiting for the bus's answer.
    const std::string status_match = A11yStatusMatch();
    const std::string owner_match = A11yOwnerMatch();
    for (auto [rule, handler] : {std::pair{status_match.c_str(), &AtspiLink::OnStatusChanged},
                                 std::pair{owner_match.c_str(), &AtspiLink::OnOwnerChanged}}) {
        sd_bus_slot* slot = nullptr;
        if (Sd().add_match_async(session, &slot, rule, handler, nullptr, link.get()) < 0) return nullptr;
        link->matches_.push_back(slot);
    }
    link->AskStatus();
    return link;
}

AtspiLink::AtspiLink(sd_bus* session, Connected on_connected, Lost on_lost)
    : session_(session), on_connected_(std::move(on_connected)), on_lost_(std::move(on_lost)) {}

AtspiLink::~AtspiLink() {
    // The answer to a last action (the one that ends the program) goes out.
    if (a11y_) Sd().flush(a11y_);
    Drop();
    Sd().slot_unref(status_call_);
    Sd().slot_unref(address_call_);
    for (sd_bus_slot* s : matches_) Sd().slot_unref(s);
    Sd().close_unref(session_);
}

void AtspiLink::AskStatus() {
    status_call_ = Sd().slot_unref(status_call_);
    // May start the desktop's accessibility launcher, as every toolkit's
    // first look does: it is the one that knows the answer.
    if (Sd().call_method_async(session_, &status_call_, kA11yBusName, kA11yBusPath, "org.freedesktop.DBus.Properties",
                                 "GetAll", OnStatus, this, "s", kA11yStatusInterface) < 0)
        status_call_ = nullptr;
}

int AtspiLink::ReadStatus(sd_bus_message* m) {
    int r = Sd().message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = Sd().message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if ((r = Sd().message_read(m, "s", &key)) < 0) return r;
        if ((r = Sd().message_peek_type(m, &type, &contents)) < 0) return r;
        bool* flag = nullptr;
        std::string_view k = key ? key : "";
        if (k == "IsEnabled") flag = &enabled_;
        else if (k == "ScreenReaderEnabled") flag = &screen_reader_;
        if (flag && contents && std::string_view(contents) == "b") {
            int value = 0;
            if ((r = Sd().message_enter_container(m, 'v', "b")) < 0 || (r = Sd().message_read(m, "b", &value)) < 0 ||
                (r = Sd().message_exit_container(m)) < 0)
                return r;
            *flag = value != 0;
        } else if ((r = Sd().message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = Sd().message_exit_container(m)) < 0) return r;
    }
    return r < 0 ? r : Sd().message_exit_container(m);
}

int AtspiLink::OnStatus(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* link = static_cast<AtspiLink*>(self);
    link->status_call_ = Sd().slot_unref(link->status_call_);
    // No launcher on this desktop, or an answer we cannot read: as if off.
    if (Sd().message_is_method_error(m, nullptr) || link->ReadStatus(m) < 0)
        link->enabled_ = link->screen_reader_ = false;
    link->ConnectWhileWanted();
    return 0;
}

int AtspiLink::OnStatusChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* link = static_cast<AtspiLink*>(self);
    const char* interface = nullptr;
    if (Sd().message_read(m, "s", &interface) < 0) return 0;
    link->ReadStatus(m);
    link->ConnectWhileWanted();
    return 0;
}

int AtspiLink::OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (Sd().message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    // A launcher that comes (back) may know another state and another bus.
    if (new_owner && *new_owner) static_cast<AtspiLink*>(self)->AskStatus();
    return 0;
}

void AtspiLink::AskAddress() {
    const char* env = std::getenv("AT_SPI_BUS_ADDRESS");
    if (env && *env) {
        Open(env);
        return;
    }
    address_call_ = Sd().slot_unref(address_call_);
    if (Sd().call_method_async(session_, &address_call_, kA11yBusName, kA11yBusPath, kA11yBusName, "GetAddress", OnAddress, this,
                                 "") < 0)
        address_call_ = nullptr;
}

int AtspiLink::OnAddress(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* link = static_cast<AtspiLink*>(self);
    link->address_call_ = Sd().slot_unref(link->address_call_);
    const char* address = nullptr;
    if (Sd().message_is_method_error(m, nullptr) || Sd().message_read(m, "s", &address) < 0 || !address ||
        !*address)
        return 0;
    if (link->Wanted() && !link->a11y_) link->Open(address);
    return 0;
}

void AtspiLink::ConnectWhileWanted() {
    if (Wanted()) {
        if (!a11y_ && !address_call_) AskAddress();
        return;
    }
    address_call_ = Sd().slot_unref(address_call_);
    Drop();
}

void AtspiLink::Open(const std::string& address) {
    sd_bus* bus = nullptr;
    // A bus that refuses us is left alone until the desktop's state changes.
    if (Sd().new_bus(&bus) < 0) return;
    if (Sd().set_address(bus, address.c_str()) < 0 || Sd().set_bus_client(bus, 1) < 0 || Sd().start(bus) < 0) {
        Sd().unref(bus);
        return;
    }
    a11y_ = bus;
    registered_ = false;
    on_connected_(a11y_);
}

void AtspiLink::Drop() {
    if (!a11y_) return;
    // The server lets go of its objects before the connection goes.
    on_lost_();
    Sd().close_unref(a11y_);
    a11y_ = nullptr;
}

void AtspiLink::AppendPollFds(std::vector<pollfd>& fds) const {
    AppendBusPollFd(session_, fds);
    AppendBusPollFd(a11y_, fds);
}

int AtspiLink::TimeoutMs() const {
    std::uint64_t earliest = UINT64_MAX;
    LowerToBusTimeout(session_, earliest);
    LowerToBusTimeout(a11y_, earliest);
    return MsUntil(earliest);
}

void AtspiLink::Process() {
    DrainBus(session_);
    if (!a11y_) return;
    DrainBus(a11y_);
    if (Sd().is_open(a11y_) > 0) return;
    // The accessibility bus died. One more look: a launcher that starts
    // again answers with a new bus; one that does not leaves us off until
    // the desktop says otherwise.
    bool was_up = registered_;
    Drop();
    if (was_up && Wanted()) AskStatus();
}

}  // namespace trez::freedesktop
