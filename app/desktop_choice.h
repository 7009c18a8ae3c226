// Which desktop the program talks to: a Wayland compositor where one can be
// reached, else the X display; or the one the user named.
#pragma once
#include <string>
#include <string_view>

namespace trez {

enum class Desktop { X11, Wayland };

// The socket WAYLAND_DISPLAY names, as libwayland finds it: an absolute
// path as it is, a name inside XDG_RUNTIME_DIR, "wayland-0" when unset.
// Empty when there is no such path (a relative name without a runtime dir).
std::string WaylandSocketPath(const char* wayland_display, const char* runtime_dir);

// A compositor answers on that socket (or a socket was handed over in
// WAYLAND_SOCKET).
bool WaylandReachable();

// `asked`: "x11", "wayland" or empty for the session's choice.
Desktop ChooseDesktop(std::string_view asked, bool wayland_reachable);

}  // namespace trez
