// Whether the desktop wants programs to speak to assistive technologies
// (org.a11y.Status on the session bus), followed on a plain socket: the bus
// library is loaded only once the switch is on. Nothing here waits.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/freedesktop/raw_bus.h"

namespace trez::freedesktop {

class AtspiStatusWatch {
public:
    // Null when no plain socket reaches the session bus (`none` as for
    // RawBus::Connect). Asks at once.
    static std::unique_ptr<AtspiStatusWatch> Start(bool* none = nullptr);
    AtspiStatusWatch(const AtspiStatusWatch&) = delete;
    AtspiStatusWatch& operator=(const AtspiStatusWatch&) = delete;

    int fd() const { return bus_->fd(); }
    // Reads what has come; false once the bus is gone.
    bool Process();
    // An assistive technology wants programs to speak, as last heard.
    bool On() const { return enabled_ || screen_reader_; }

private:
    explicit AtspiStatusWatch(std::unique_ptr<RawBus> bus) : bus_(std::move(bus)) {}
    bool Ask();
    void Take(const RawBus::Message& m);

    std::unique_ptr<RawBus> bus_;
    std::uint32_t serial_ = 0;
    std::uint32_t enabled_call_ = 0, screen_reader_call_ = 0;  // the questions now open
    bool enabled_ = false, screen_reader_ = false;
    bool ask_again_ = false;
};

}  // namespace trez::freedesktop
