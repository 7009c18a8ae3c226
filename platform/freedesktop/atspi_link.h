// When and where to reach the accessibility bus. The desktop says on the
// session bus (org.a11y.Status) whether an assistive technology wants
// programs to speak; only while it does is the accessibility bus connected.
// Nothing here waits: every question is asked without blocking, so a desktop
// without accessibility costs the program no round trip and no wake-up.
#pragma once
#include <poll.h>
#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trez::freedesktop {

class AtspiLink {
public:
    // Called with the fresh accessibility bus connection, and when it goes.
    using Connected = std::function<void(sd_bus*)>;
    using Lost = std::function<void()>;

    // Null without a session bus. Asks the desktop's state right away.
    static std::unique_ptr<AtspiLink> Start(Connected on_connected, Lost on_lost);
    ~AtspiLink();
    AtspiLink(const AtspiLink&) = delete;
    AtspiLink& operator=(const AtspiLink&) = delete;

    // The accessibility bus, null while not connected.
    sd_bus* Bus() const { return a11y_; }
    bool Wanted() const { return enabled_ || screen_reader_; }

    // The one poll(): descriptors and the earliest moment sd-bus needs to run.
    void AppendPollFds(std::vector<pollfd>& fds) const;
    int TimeoutMs() const;
    // Handles what the connections brought; never blocks.
    void Process();

    // The server says the registry took the application: a later loss of
    // the bus is then worth one new attempt.
    void MarkRegistered() { registered_ = true; }

private:
    AtspiLink(sd_bus* session, Connected on_connected, Lost on_lost);
    void AskStatus();
    void AskAddress();
    void ConnectWhileWanted();
    void Open(const std::string& address);
    void Drop();
    static int OnStatus(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnStatusChanged(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnAddress(sd_bus_message* m, void* self, sd_bus_error* error);
    int ReadStatus(sd_bus_message* m);

    sd_bus* session_;
    sd_bus* a11y_ = nullptr;
    std::vector<sd_bus_slot*> matches_;
    sd_bus_slot* status_call_ = nullptr;
    sd_bus_slot* address_call_ = nullptr;
    bool enabled_ = false, screen_reader_ = false;
    bool registered_ = false;
    Connected on_connected_;
    Lost on_lost_;
};

}  // namespace trez::freedesktop
