/*
 * Speaks just enough D-Bus on a Unix stream socket to send calls with string arguments and to read
 * replies and signals. Connect finds and opens the socket; Call and BusCall only build bytes,
 * which a caller can join and pass to Send in one go. The first Send puts the authentication in
 * front and does not wait for its answer. Receive gathers bytes in in_, where Split checks that
 * answer and then cuts off whole messages. Callers choose the serials and must send Hello first,
 * as the bus demands.
 */
#include "platform/freedesktop/raw_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace trez::freedesktop {

namespace {

// Header field codes of the D-Bus protocol, those that Call writes or Split reads.
enum : std::uint8_t { kPath = 1, kInterface = 2, kMember = 3, kReplySerial = 5, kDestination = 6, kSignature = 8 };

// Marshals values in little-endian order. Padding counts from the start of `out`, so a body built
// in a Writer of its own is aligned right only if it is then placed at a multiple of 8.
class Writer {
public:
    void Pad(std::size_t n) {
        while (out.size() % n) out.push_back(0);
    }
    void U8(std::uint8_t v) { out.push_back(v); }
    void U32(std::uint32_t v) {
        Pad(4);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The length leaves out the closing NUL: "Hello" becomes 5, 0, 0, 0, the five letters and a 0.
    // A signature differs in having a single length byte and no padding.
    void String(std::string_view s) {
        U32(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void Signature(std::string_view s) {
        U8(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // A header field: code, then a variant of one basic type.
    void Field(std::uint8_t code, char type, std::string_view value) {
        Pad(8);
        U8(code);
        Signature(std::string_view(&type, 1));
        if (type == 'g') Signature(value);
        else String(value);
    }
    std::vector<std::uint8_t> out;
};

// Undoes the %XX escapes of a bus address: "%2f" becomes "/". A '%' with fewer than two characters
// after it is copied as it is.
std::string Unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
            out.push_back(static_cast<char>(std::strtol(std::string(v.substr(i + 1, 2)).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

// Does not check the range: the caller must know that four bytes follow `at`.
std::uint32_t ReadU32(std::string_view in, std::size_t at, bool little) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>(in[at + (little ? i : 3 - i)]);
        v |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return v;
}

}  // namespace

// Past the end the answer is 0, which a caller cannot tell from a real zero.
std::uint32_t RawBus::Message::U32(std::size_t at) const {
    return at + 4 <= body.size() ? ReadU32(body, at, little) : 0;
}

// Reads the string at the cursor `at` and moves it on, so that calls in a row read successive
// arguments. With "abc" at 0 the length is at 0, the text at 4 and the cursor ends at 8; the next
// call rounds up to a multiple of 4 itself.
bool RawBus::Message::String(std::size_t& at, std::string& out) const {
    at = (at + 3) / 4 * 4;
    if (at + 4 > body.size()) return false;
    const std::uint32_t n = U32(at);
    if (n >= body.size() - at - 4) return false;  // the text and its NUL
    out = body.substr(at + 4, n);
    at += 4 + n + 1;
    return true;
}

std::string RawBus::SocketPath(std::string_view address) {
    // The first address of the list that names a socket file or an abstract name.
    while (!address.empty()) {
        std::string_view one = address.substr(0, address.find(';'));
        // The last address has no ';' after it, and the min keeps remove_prefix from going past
        // the end.
        address.remove_prefix(std::min(address.size(), one.size() + 1));
        if (!one.starts_with("unix:")) continue;
        one.remove_prefix(5);
        while (!one.empty()) {
            std::string_view kv = one.substr(0, one.find(','));
            one.remove_prefix(std::min(one.size(), kv.size() + 1));
            if (kv.starts_with("path=")) return Unescape(kv.substr(5));
            // The leading NUL marks an abstract name for the kernel: "abstract=/tmp/x" gives a NUL
            // and then "/tmp/x".
            if (kv.starts_with("abstract=")) return std::string(1, '\0') + Unescape(kv.substr(9));
        }
    }
    return {};
}

std::vector<std::uint8_t> RawBus::Call(std::uint32_t serial, std::string_view destination, std::string_view path,
                                       std::string_view interface, std::string_view member,
                                       const std::vector<std::string_view>& args) {
    Writer body;
    for (std::string_view a : args) body.String(a);
    Writer m;
    // Byte order (l for little-endian), message type, no flags, protocol version 1.
    for (std::uint8_t b : {std::uint8_t('l'), std::uint8_t(kMethodCall), std::uint8_t(0), std::uint8_t(1)}) m.U8(b);
    m.U32(static_cast<std::uint32_t>(body.out.size()));
    m.U32(serial);
    m.U32(0);  // the fields' length, filled in below
    m.Field(kPath, 'o', path);
    m.Field(kInterface, 's', interface);
    m.Field(kMember, 's', member);
    m.Field(kDestination, 's', destination);
    // One s for each argument, "ss" for two; a call without a body has no signature field.
    if (!args.empty()) m.Field(kSignature, 'g', std::string(args.size(), 's'));
    // Taken before the padding, which the protocol does not count. The 16 bytes left out are the
    // fixed header and this length itself, which sits at 12.
    const auto fields = static_cast<std::uint32_t>(m.out.size() - 16);
    for (int i = 0; i < 4; ++i) m.out[12 + i] = static_cast<std::uint8_t>(fields >> (8 * i));
    m.Pad(8);
    m.out.insert(m.out.end(), body.out.begin(), body.out.end());
    return m.out;
}

// An empty `arg` means no argument at all, so an empty string cannot be sent this way.
std::vector<std::uint8_t> RawBus::BusCall(std::uint32_t serial, std::string_view member, std::string_view arg) {
    std::vector<std::string_view> args;
    if (!arg.empty()) args.push_back(arg);
    return Call(serial, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member, args);
}

// Null comes with `none` false when there is an address but no usable one, or when connecting
// fails for another reason than an absent listener. A set address wins even if it cannot be used;
// the runtime directory is then not tried.
std::unique_ptr<RawBus> RawBus::Connect(bool* none) {
    bool absent = false;
    if (!none) none = &absent;
    // Where the bus library would look, in its order.
    std::string path;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (address) path = SocketPath(address);
    else if (runtime) path = std::string(runtime) + "/bus";
    *none = !address && !runtime;
    sockaddr_un sa{};
    if (path.empty() || path.size() >= sizeof sa.sun_path) return nullptr;
    sa.sun_family = AF_UNIX;
    std::memcpy(sa.sun_path, path.data(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // An abstract name is exactly as long as the length says, so it gets no closing NUL, while a
    // file path counts one.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] ? 1 : 0));
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        // Nothing listens there: the library would find no bus either.
        *none = errno == ENOENT || errno == ECONNREFUSED;
        // Comes after `none` is set, since close() may change errno.
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<RawBus>(new RawBus(fd));
}

RawBus::~RawBus() { close(fd_); }

// Blocks until all is handed to the socket; false means that the connection failed.
bool RawBus::Send(const std::vector<std::uint8_t>& calls) {
    std::vector<std::uint8_t> out;
    if (!sent_auth_) {
        // The daemon reads the credentials off the socket; the uid is sent
        // as the hex of its decimal digits.
        std::string uid = std::to_string(getuid()), hex;
        // Uid 1000 is sent as 31303030.
        for (char c : uid) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[static_cast<unsigned char>(c) >> 4];
            hex += digits[c & 15];
        }
        // The protocol wants one NUL byte ahead of the first command.
        const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\nBEGIN\r\n";
        out.assign(auth.begin(), auth.end());
        sent_auth_ = true;
    }
    out.insert(out.end(), calls.begin(), calls.end());
    std::size_t sent = 0;
    while (sent < out.size()) {
        // The kernel may take only a part, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // an error instead of a SIGPIPE that would end the program.
        ssize_t n = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the socket has no more for now; a message cut in the middle stays in in_ for the
// next call.
bool RawBus::Receive(const std::function<void(const Message&)>& each) {
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        return false;
    }
    return Split(each);
}

// Until the line that answers the authentication is complete, nothing is handed on; any answer but
// OK ends the connection's use.
bool RawBus::Split(const std::function<void(const Message&)>& each) {
    if (!authenticated_) {
        const auto eol = in_.find("\r\n");
        if (eol == std::string::npos) return true;
        if (!in_.starts_with("OK ")) return false;
        authenticated_ = true;
        in_.erase(0, eol + 2);
    }
    while (in_.size() >= 16) {
        Message m;
        m.little = in_[0] == 'l';
        const std::uint32_t body = ReadU32(in_, 4, m.little), fields = ReadU32(in_, 12, m.little);
        // The protocol's own limits. Beyond them the lengths are nonsense, and waiting for so many
        // bytes would stall for good.
        if (body > (1u << 27) || fields > (1u << 26)) return false;
        // The header is padded to a multiple of 8 and the body is not: fields of 61 and a body of
        // 20 give 80 and 100.
        const std::size_t header = (16 + fields + 7) / 8 * 8, total = header + body;
        if (in_.size() < total) return true;
        m.type = static_cast<std::uint8_t>(in_[1]);
        // The fields a question needs: whose reply it is, which signal.
        for (std::size_t at = 16; at + 4 <= 16 + fields;) {
            at = (at + 7) / 8 * 8;
            if (at + 3 > 16 + fields) break;
            const auto code = static_cast<std::uint8_t>(in_[at]);
            const std::size_t sig_len = static_cast<std::uint8_t>(in_[at + 1]);
            const char sig = sig_len == 1 ? in_[at + 2] : '?';
            // Skips the code, the signature's length, the signature and its NUL, 4 bytes for a
            // one-letter type, to reach the value.
            at += 2 + sig_len + 1;
            if (sig == 'u') {
                at = (at + 3) / 4 * 4;
                if (at + 4 > total) break;
                if (code == kReplySerial) m.reply_serial = ReadU32(in_, at, m.little);
                at += 4;
            } else if (sig == 's' || sig == 'o') {
                at = (at + 3) / 4 * 4;
                if (at + 4 > total) break;
                const std::uint32_t n = ReadU32(in_, at, m.little);
                if (at + 4 + n + 1 > total) break;
                if (code == kMember) m.member = in_.substr(at + 4, n);
                at += 4 + n + 1;
            } else if (sig == 'g') {
                if (at >= total) break;
                at += 1 + static_cast<std::uint8_t>(in_[at]) + 1;
            } else {
                break;  // no other type appears in a header a question needs
            }
        }
        m.body = in_.substr(header, body);
        // Cut off before the callback runs; m holds copies, so it does not depend on in_.
        in_.erase(0, total);
        each(m);
    }
    return true;
}

}  // namespace trez::freedesktop
