// One question to the session bus before the icons dock: does the
// status-notifier watcher's name have an owner? Asked on a socket of its
// own, in one write, while the X server answers the start-up's requests; the
// full bus library is loaded only where the answer is yes, or later, when a
// watcher comes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trez::x11 {

class BusProbe {
public:
    // Null when there is no session bus that a plain socket can reach;
    // `none` then says whether there is none at all (no address, or a
    // socket that is not there) rather than one of a kind this probe
    // cannot speak to.
    static std::unique_ptr<BusProbe> Start(std::string_view watcher_name, bool* none = nullptr);
    ~BusProbe();
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

    enum class State { Asking, Owned, Unowned, Changed, Failed };
    // Waits, at most `timeout_ms`, for the answer; Failed if none came.
    State Answer(int timeout_ms);
    // Reads what has come without waiting: Changed once the watcher's name
    // has changed hands since the answer, Failed when the bus is gone.
    State Process();
    State state() const { return state_; }
    int fd() const { return fd_; }

    // The socket address of a bus address ("unix:path=..." or
    // "unix:abstract=...", percent-escapes undone); empty if it has none a
    // plain socket can use. An abstract name starts with '\0'.
    static std::string SocketPath(std::string_view address);
    // A method call to the bus daemon with at most one string argument, as
    // the wire carries it (little-endian).
    static std::vector<std::uint8_t> BusCall(std::uint32_t serial, std::string_view member, std::string_view arg);

private:
    explicit BusProbe(int fd) : fd_(fd) {}
    bool Read();  // false when the connection is closed
    void Parse();

    int fd_;
    State state_ = State::Asking;
    bool authenticated_ = false;
    std::string in_;
};

}  // namespace trez::x11
