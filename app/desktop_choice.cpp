/*
 * Decides at start-up between Wayland and X. WaylandReachable reads the environment, has
 * WaylandSocketPath build the path and tries a real connection, closed again at once.
 * ChooseDesktop gets the result as a plain flag, which counts only when neither backend was named.
 */
#include "app/desktop_choice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace trez {

std::string WaylandSocketPath(const char* wayland_display, const char* runtime_dir) {
    const std::string name = wayland_display && *wayland_display ? wayland_display : "wayland-0";
    // `name` is not empty here, as null and "" both became "wayland-0", so front() is valid.
    if (name.front() == '/') return name;
    if (!runtime_dir || !*runtime_dir) return {};
    return std::string(runtime_dir) + "/" + name;
}

bool WaylandReachable() {
    if (const char* fd = std::getenv("WAYLAND_SOCKET"); fd && *fd) return true;
    const std::string path = WaylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
    sockaddr_un addr{};
    // The path needs room for its closing zero, copied below: a 108-byte sun_path takes 107
    // characters at most.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A socket left behind by a compositor that is gone refuses the
    // connection: only one that answers counts.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

Desktop ChooseDesktop(std::string_view asked, bool wayland_reachable) {
    if (asked == "x11") return Desktop::X11;
    if (asked == "wayland") return Desktop::Wayland;
    return wayland_reachable ? Desktop::Wayland : Desktop::X11;
}

}  // namespace trez
