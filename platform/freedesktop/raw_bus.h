// The session bus on a plain socket, with just enough of the wire protocol
// for a question or two: authentication, method calls with string
// arguments, and the messages that come back. What the program asks before
// it knows it needs the bus library (libsystemd and what it pulls in) goes
// this way.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trez::freedesktop {

class RawBus {
public:
    enum : std::uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };

    // Null when there is no session bus that a plain socket can reach;
    // `none` then says whether there is none at all (no address, or a
    // socket that is not there) rather than one of a kind this cannot
    // speak to. Nothing is sent yet.
    static std::unique_ptr<RawBus> Connect(bool* none = nullptr);
    ~RawBus();
    RawBus(const RawBus&) = delete;
    RawBus& operator=(const RawBus&) = delete;

    int fd() const { return fd_; }
    // Sends the calls, the authentication before the first; false when the
    // connection failed.
    bool Send(const std::vector<std::uint8_t>& calls);

    struct Message {
        std::uint8_t type = 0;
        std::uint32_t reply_serial = 0;
        std::string member;
        std::string body;  // from the body's start, which is 8-aligned
        bool little = true;
        std::uint32_t U32(std::size_t at) const;  // 0 past the end
        // The string at `at` (4-aligned), and where the next value may start.
        bool String(std::size_t& at, std::string& out) const;
    };
    // Hands each message that has come in whole to `each`, without waiting;
    // false once the connection is closed or broken.
    bool Receive(const std::function<void(const Message&)>& each);

    // The socket address of a bus address ("unix:path=..." or
    // "unix:abstract=...", percent-escapes undone); empty if it has none a
    // plain socket can use. An abstract name starts with '\0'.
    static std::string SocketPath(std::string_view address);
    // A method call with string arguments, as the wire carries it
    // (little-endian).
    static std::vector<std::uint8_t> Call(std::uint32_t serial, std::string_view destination, std::string_view path,
                                          std::string_view interface, std::string_view member,
                                          const std::vector<std::string_view>& args = {});
    // One to the bus daemon itself, with at most one argument.
    static std::vector<std::uint8_t> BusCall(std::uint32_t serial, std::string_view member, std::string_view arg);

private:
    explicit RawBus(int fd) : fd_(fd) {}
    bool Split(const std::function<void(const Message&)>& each);

    int fd_;
    bool sent_auth_ = false, authenticated_ = false;
    std::string in_;
};

}  // namespace trez::freedesktop
