// Notification-area icons as StatusNotifierItems on the session bus (sd-bus).
// Each item has a bus connection of its own: closing it is the only way the
// protocol offers to take one item away while the program goes on.
#pragma once
#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/freedesktop/activation_token.h"
#include "platform/freedesktop/tray_area.h"
#include "platform/posix/poll_loop.h"

namespace trez::freedesktop {

class SniTray final : public TrayArea, public posix::PollSource {
public:
    static constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
    // Null when there is no session bus to talk to, or no library to talk
    // with. `tokens`: where the hosts' focus tokens go, and hear of the
    // clicks they are for; null where a token has no use.
    static std::unique_ptr<SniTray> Connect(IconMessage post, ActivationToken* tokens = nullptr);
    ~SniTray() override;
    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;

    // A watcher owns its name and says a host shows its items.
    bool Available() const { return !watcher_.empty() && host_registered_; }

    // Icons become items in the order they are added; the watcher learns of
    // them in that order. False if the item cannot be put on the bus.
    bool Add(const TrayIconInfo& icon) override;
    void Delete(HWND hwnd, UINT id) override;
    void Clear() override;
    // An item is the host's to show from the moment it is registered.
    bool AllShown() const override { return true; }

    // Every connection's descriptor and the earliest moment sd-bus needs to
    // run again; the dispatch handles whatever the connections have read or
    // can write.
    void AppendFds(std::vector<pollfd>& fds) const override;
    int TimeoutMs() const override;
    void Dispatch(std::span<const pollfd> polled) override;

    // Pixmap sizes offered to hosts.
    static constexpr int kSizes[] = {16, 22, 24, 32, 48};
    // One picture as the protocol carries it: ARGB32, network byte order.
    static std::vector<std::uint8_t> ArgbBytes(const Image& img);

    struct Item;

private:
    SniTray(sd_bus* control, IconMessage post, ActivationToken* tokens);
    void WatcherChanged(const char* owner);
    void QueryHost();
    void RegisterWithWatcher(Item& item);
    static int OnNameOwnerChanged(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnHostChanged(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnHostQueried(sd_bus_message* m, void* self, sd_bus_error* error);

    sd_bus* control_;
    IconMessage post_;
    ActivationToken* tokens_;
    std::vector<sd_bus_slot*> matches_;
    sd_bus_slot* host_query_ = nullptr;
    std::string watcher_;  // unique name of the watcher's owner, empty when none
    bool host_registered_ = false;
    std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace trez::freedesktop
