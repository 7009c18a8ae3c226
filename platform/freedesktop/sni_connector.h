// The status-notifier items, connected once a watcher is on the session bus.
// Until one is seen, only a probe listens there: the bus library is loaded
// when a watcher (or a bus only the full library can read) is there.
#pragma once
#include <poll.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/freedesktop/bus_probe.h"
#include "platform/freedesktop/sni_tray.h"
#include "platform/posix/poll_loop.h"

namespace trez::freedesktop {

class SniConnector final : public posix::PollSource {
public:
    // on_connect runs right after the items connect, before their first
    // dispatch: the place to hand them the icons kept so far. `tokens`: as
    // for SniTray::Connect.
    SniConnector(IconMessage post, std::function<void()> on_connect = {}, ActivationToken* tokens = nullptr);
    ~SniConnector() override;
    SniConnector(const SniConnector&) = delete;
    SniConnector& operator=(const SniConnector&) = delete;

    enum class Settled { Before, Waiting, NoBus, Connected };
    // Decided at the first icon, not before: waits a short while for the
    // probe's answer and connects unless the watcher is surely absent.
    Settled Settle();

    SniTray* Items() const { return sni_.get(); }  // null until connected
    bool NoBus() const { return no_bus_; }
    bool Probing() const { return probe_ != nullptr; }

    // The bus's descriptors (or the probe's) and the earliest moment the bus
    // needs to run; the dispatch handles a watcher that came, then the
    // items' traffic.
    void AppendFds(std::vector<pollfd>& fds) const override;
    int TimeoutMs() const override { return sni_ ? sni_->TimeoutMs() : -1; }
    void Dispatch(std::span<const pollfd> polled) override;

private:
    void Connect();

    IconMessage post_;
    std::function<void()> on_connect_;
    ActivationToken* tokens_;
    bool no_bus_ = false;  // before the probe, which sets it
    std::unique_ptr<BusProbe> probe_;
    bool settled_ = false;
    std::unique_ptr<SniTray> sni_;  // null without a session bus, or no watcher so far
};

}  // namespace trez::freedesktop
