#include "platform/freedesktop/sni_connector.h"

#include <utility>

namespace trez::freedesktop {

// The probe asks at once; its answer comes while start-up makes its windows.
SniConnector::SniConnector(IconMessage post, std::function<void()> on_connect, ActivationToken* tokens)
    : post_(std::move(post)), on_connect_(std::move(on_connect)), tokens_(tokens),
      probe_(BusProbe::Start(SniTray::kWatcherName, &no_bus_)) {}

SniConnector::~SniConnector() = default;

SniConnector::Settled SniConnector::Settle() {
    if (settled_) return Settled::Before;
    settled_ = true;
    constexpr int kAnswerMs = 3000;  // a bus that does not answer must not hold up the start for long
    if (probe_ && probe_->Answer(kAnswerMs) == BusProbe::State::Unowned) return Settled::Waiting;
    // No bus at all: nothing to load the library for.
    if (no_bus_) return Settled::NoBus;
    // A watcher, or a bus only the full library can read.
    Connect();
    return Settled::Connected;
}

void SniConnector::Connect() {
    probe_.reset();
    sni_ = SniTray::Connect(post_, tokens_);
    if (sni_ && on_connect_) on_connect_();
}

void SniConnector::AppendFds(std::vector<pollfd>& fds) const {
    if (sni_) sni_->AppendFds(fds);
    if (probe_) fds.push_back({probe_->fd(), POLLIN, 0});
}

void SniConnector::Dispatch(std::span<const pollfd> polled) {
    // The probe's descriptor is the last one added here; it is read only
    // when the wait says so.
    if (probe_ && !polled.empty() && polled.back().fd == probe_->fd() && polled.back().revents) {
        const BusProbe::State state = probe_->Process();
        // A watcher came: the items may show now. A bus gone has none to offer.
        if (state == BusProbe::State::Changed) Connect();
        else if (state == BusProbe::State::Failed) probe_.reset();
    }
    if (sni_) sni_->Dispatch(polled);
}

}  // namespace trez::freedesktop
