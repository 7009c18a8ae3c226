/*
 * Sends Hello, a match and the question in one write, then feeds what arrives to Take, from Answer
 * while waiting or from Process without. The state goes from Asking to Owned or Unowned, and on a
 * later signal to Changed. Failed is final. The match goes out before the question, so no change
 * after the answer is missed.
 */
#include "platform/freedesktop/bus_probe.h"

#include <poll.h>
#include <time.h>

#include <string>

namespace trez::freedesktop {

namespace {

constexpr std::uint32_t kNameOwnerSerial = 3;  // Hello is 1, AddMatch 2

std::int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

std::unique_ptr<BusProbe> BusProbe::Start(std::string_view watcher_name, bool* none) {
    std::unique_ptr<RawBus> bus = RawBus::Connect(none);
    if (!bus) return nullptr;
    // arg0 limits the signals to this one name, so Take need not look into the body.
    const std::string rule = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                             std::string(watcher_name) + "'";
    std::vector<std::uint8_t> calls;
    for (const auto& m : {RawBus::BusCall(1, "Hello", ""), RawBus::BusCall(2, "AddMatch", rule),
                          RawBus::BusCall(kNameOwnerSerial, "GetNameOwner", watcher_name)})
        calls.insert(calls.end(), m.begin(), m.end());
    if (!bus->Send(calls)) return nullptr;
    return std::unique_ptr<BusProbe>(new BusProbe(std::move(bus)));
}

BusProbe::State BusProbe::Answer(int timeout_ms) {
    const std::int64_t end = NowMs() + timeout_ms;
    while (state_ == State::Asking) {
        pollfd p{fd(), POLLIN, 0};
        // Counted anew each round, so other messages cannot stretch the wait; an interrupted
        // poll() just goes round again.
        const auto left = static_cast<int>(end - NowMs());
        if (left <= 0 || poll(&p, 1, left) == 0) {
            state_ = State::Failed;
            break;
        }
        Process();
    }
    return state_;
}

BusProbe::State BusProbe::Process() {
    if (state_ == State::Failed) return state_;
    if (!bus_->Receive([this](const RawBus::Message& m) { Take(m); })) state_ = State::Failed;
    return state_;
}

void BusProbe::Take(const RawBus::Message& m) {
    if (state_ == State::Failed) return;
    // An error reply means that the name has no owner. A signal ahead of the answer is skipped, as
    // the answer already reflects it.
    if ((m.type == RawBus::kMethodReturn || m.type == RawBus::kError) && m.reply_serial == kNameOwnerSerial &&
        state_ == State::Asking)
        state_ = m.type == RawBus::kMethodReturn ? State::Owned : State::Unowned;
    else if (m.type == RawBus::kSignal && m.member == "NameOwnerChanged" && state_ != State::Asking)
        state_ = State::Changed;
}

}  // namespace trez::freedesktop
