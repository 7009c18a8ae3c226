#include "platform/freedesktop/atspi_status_watch.h"

#include <string>
#include <utility>

#include "platform/freedesktop/atspi_status.h"

namespace trez::freedesktop {

namespace {

// A boolean in a variant, as Properties.Get answers it.
bool ReadBoolean(const RawBus::Message& m) {
    return m.body.size() >= 8 && m.body.compare(0, 3, std::string("\1b\0", 3)) == 0 && m.U32(4) != 0;
}

}  // namespace

std::unique_ptr<AtspiStatusWatch> AtspiStatusWatch::Start(bool* none) {
    std::unique_ptr<RawBus> bus = RawBus::Connect(none);
    if (!bus) return nullptr;
    std::unique_ptr<AtspiStatusWatch> s(new AtspiStatusWatch(std::move(bus)));
    // The matches go out before the questions, so no change slips between.
    std::vector<std::uint8_t> calls;
    for (const auto& m : {RawBus::BusCall(++s->serial_, "Hello", ""), RawBus::BusCall(++s->serial_, "AddMatch", A11yStatusMatch()),
                          RawBus::BusCall(++s->serial_, "AddMatch", A11yOwnerMatch())})
        calls.insert(calls.end(), m.begin(), m.end());
    if (!s->bus_->Send(calls) || !s->Ask()) return nullptr;
    return s;
}

// May start the desktop's accessibility launcher, as every toolkit's first
// look does: it is the one that knows the answer.
bool AtspiStatusWatch::Ask() {
    std::vector<std::uint8_t> calls;
    for (auto [property, call] : {std::pair{"IsEnabled", &enabled_call_}, std::pair{"ScreenReaderEnabled", &screen_reader_call_}}) {
        *call = ++serial_;
        const auto m = RawBus::Call(*call, kA11yBusName, kA11yBusPath, "org.freedesktop.DBus.Properties", "Get",
                                    {kA11yStatusInterface, property});
        calls.insert(calls.end(), m.begin(), m.end());
    }
    return bus_->Send(calls);
}

bool AtspiStatusWatch::Process() {
    ask_again_ = false;
    if (!bus_->Receive([this](const RawBus::Message& m) { Take(m); })) return false;
    return !ask_again_ || Ask();
}

void AtspiStatusWatch::Take(const RawBus::Message& m) {
    if (m.type == RawBus::kMethodReturn || m.type == RawBus::kError) {
        // No launcher on this desktop, or an answer we cannot read: off.
        const bool value = m.type == RawBus::kMethodReturn && ReadBoolean(m);
        if (m.reply_serial == enabled_call_) enabled_ = value;
        else if (m.reply_serial == screen_reader_call_) screen_reader_ = value;
        return;
    }
    if (m.type != RawBus::kSignal) return;
    if (m.member == "PropertiesChanged") {
        ask_again_ = true;
    } else if (m.member == "NameOwnerChanged") {
        // A launcher that comes (back) may know another state.
        std::size_t at = 0;
        std::string name, old_owner, new_owner;
        if (m.String(at, name) && m.String(at, old_owner) && m.String(at, new_owner) && !new_owner.empty())
            ask_again_ = true;
    }
}

}  // namespace trez::freedesktop
