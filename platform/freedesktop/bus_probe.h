// One question to the session bus before the icons dock: does the
// status-notifier watcher's name have an owner? Asked on a socket of its
// own, in one write, while the X server answers the start-up's requests; the
// full bus library is loaded only where the answer is yes, or later, when a
// watcher comes.
#pragma once
#include <memory>
#include <string_view>
#include <utility>

#include "platform/freedesktop/raw_bus.h"

namespace trez::freedesktop {

class BusProbe {
public:
    // Null when there is no session bus that a plain socket can reach;
    // `none` then says whether there is none at all (RawBus::Connect).
    static std::unique_ptr<BusProbe> Start(std::string_view watcher_name, bool* none = nullptr);
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

    enum class State { Asking, Owned, Unowned, Changed, Failed };
    // Waits, at most `timeout_ms`, for the answer; Failed if none came.
    State Answer(int timeout_ms);
    // Reads what has come without waiting: Changed once the watcher's name
    // has changed hands since the answer, Failed when the bus is gone.
    State Process();
    State state() const { return state_; }
    int fd() const { return bus_->fd(); }

private:
    explicit BusProbe(std::unique_ptr<RawBus> bus) : bus_(std::move(bus)) {}
    void Take(const RawBus::Message& m);

    std::unique_ptr<RawBus> bus_;
    State state_ = State::Asking;
};

}  // namespace trez::freedesktop
