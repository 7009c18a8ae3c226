// Which desktop the program talks to.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/desktop_choice.h"

namespace {

using trez::Desktop;

TEST(DesktopChoice, SocketPathAsLibwaylandFindsIt) {
    struct Case {
        const char* display;
        const char* runtime;
        std::string path;
    } cases[] = {
        {nullptr, "/run/user/7", "/run/user/7/wayland-0"},
        {"", "/run/user/7", "/run/user/7/wayland-0"},
        {"wayland-3", "/run/user/7", "/run/user/7/wayland-3"},
        {"/tmp/sock", nullptr, "/tmp/sock"},  // absolute: no runtime dir needed
        {"wayland-1", nullptr, ""},
        {"wayland-1", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trez::WaylandSocketPath(c.display, c.runtime), c.path) << (c.display ? c.display : "(unset)");
}

TEST(DesktopChoice, TheUserWinsElseAReachableCompositor) {
    EXPECT_EQ(trez::ChooseDesktop("", true), Desktop::Wayland);
    EXPECT_EQ(trez::ChooseDesktop("", false), Desktop::X11);
    EXPECT_EQ(trez::ChooseDesktop("x11", true), Desktop::X11);
    EXPECT_EQ(trez::ChooseDesktop("wayland", false), Desktop::Wayland);
}

// Only a socket someone listens on counts: a file or a socket left behind
// by a compositor that is gone does not.
TEST(DesktopChoice, ReachableOnlyWhileSomeoneListens) {
    char dir[] = "/tmp/trez-choice-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/wayland-5";
    const char* saved_display = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = saved_display ? saved_display : "";
    const char* saved_runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_runtime = saved_runtime_dir ? saved_runtime_dir : "";
    unsetenv("WAYLAND_SOCKET");
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("WAYLAND_DISPLAY", "wayland-5", 1);
    EXPECT_FALSE(trez::WaylandReachable());  // nothing there

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_FALSE(trez::WaylandReachable());  // bound, not listening: as a dead compositor's
    ASSERT_EQ(listen(fd, 1), 0);
    EXPECT_TRUE(trez::WaylandReachable());
    setenv("WAYLAND_DISPLAY", path.c_str(), 1);
    EXPECT_TRUE(trez::WaylandReachable());  // the absolute form
    close(fd);
    EXPECT_FALSE(trez::WaylandReachable());  // closed, the file still there

    unlink(path.c_str());
    rmdir(dir);
    if (saved_display) setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
    else unsetenv("WAYLAND_DISPLAY");
    if (saved_runtime_dir) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
