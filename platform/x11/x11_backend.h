// The Linux desktop backend: Xlib top-level windows and their events, the
// program's task-bar entry, and a tick counter with the Windows timer period.
// The notification area is the tray switch's.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/posix/poll_loop.h"
#include "platform/x11/x11_display.h"

namespace trez::freedesktop {
class AtspiBridge;
}

namespace trez::x11 {

// Xft.dpi from a resource string (RESOURCE_MANAGER's text); 96 without one.
int ParseXftDpi(std::string_view resources);

class TraySwitch;
class X11Backend : public Backend, private posix::PollSource {
public:
    // Takes ownership of the display connection.
    explicit X11Backend(Display* display);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    // A descriptor the wait also watches (a signal pipe); `on_ready` runs
    // from the wait when it becomes readable.
    void WatchFd(int fd, std::function<void()> on_ready);

    void WaitForEvents() override;
    void PollEvents() override;
    void WaitForEventsOrTick(std::uint32_t tick) override;
    std::uint32_t TickCount() override;
    int ScreenPixelsPerInch() override;
    Rect PrimaryMonitor() override;
    void CreateWindow(HWND h, const WindowParams& p, const Rect& client) override;
    void DestroyWindow(HWND h) override;
    void SetVisible(HWND h, bool visible) override;
    void SetBounds(HWND h, const Rect& client) override;
    void SetCaption(HWND h, std::string_view caption) override;
    void SetEnabled(HWND h, bool enabled) override;
    bool FocusWindow(HWND h) override;
    void Present(HWND h, const Canvas& canvas) override;
    void SetAppPresence(bool present, std::string_view title, const Image* icon) override;
    bool TrayAdd(const TrayIconInfo& icon) override;
    void TrayDelete(HWND hwnd, UINT id) override;
    bool TrayIconsShown() override;
    void AccessibleChanged(const AccessibleEvent& ev) override;

    // Installs Xlib error handlers: errors about vanished windows are
    // ignored; a lost connection ends the process with a message.
    static void InstallErrorHandlers();

private:
    struct Win {
        HWND handle = 0;
        Window xid = 0;
        WindowParams params;
        Rect client;
        // Copies of the core's (the form owns them), set only through the
        // seam; `mapped` follows the server.
        bool visible = false;
        bool mapped = false;
        // The form's, told by SetEnabled. Input that comes while it is off
        // is dropped as it comes, as Windows never makes it; the core drops
        // what was queued before, when it is dispatched.
        bool enabled = true;
        bool shaped = false;   // an empty shape hides a zero-height client
        XImage* image = nullptr;  // the last presented client area
        std::int64_t ignore_moves_until = 0;  // the window system is still placing it
        int placed_x = 0, placed_y = 0;  // where it was last said to have put it
    };

    // Events (x11_backend.cpp). The display's connection is one source of
    // the wait; its dispatch handles every queued event.
    void AppendFds(std::vector<pollfd>& fds) const override;
    void Dispatch(std::span<const pollfd> polled) override;
    void Round(bool block, int limit_ms = -1);
    void HandleEvent(XEvent& ev);
    void HandleWindowEvent(Win& w, XEvent& ev);
    // WaitForEvents, and with a tick, no later than the counter's next step.
    void Wait(const std::uint32_t* tick);

    // Windows and the task-bar entry (x11_windows.cpp).
    void CreateLeader();
    Win* FindWin(Window xid);
    Win* FindWin(HWND h);
    void ApplyGeometry(Win& w);
    void ApplyShape(Win& w);
    void SetSizeHints(Win& w);
    void UpdateLeaderIcon(const Image* icon);
    void OnLeaderRestored();
    void HandleLeaderEvent(XEvent& ev);
    bool FollowWindowManager();
    // Asks the window manager to activate the window; `source` as EWMH
    // says: 1 an application, 2 a tool acting for the user.
    void AskActivation(Window xid, long source);

    Connection c_;
    bool HasShape();
    bool shape_known_ = false, has_shape_ = false;
    int pixels_per_inch_ = 0;  // 0: ask the server at the next use
    bool read_resources_ = false;  // false: start-up, the connection's copy is fresh
    bool key_repeat_set_ = false;

    std::map<HWND, std::unique_ptr<Win>> windows_;
    Window leader_ = 0;
    bool leader_present_ = false;
    bool leader_mapped_ = false;  // as the server has it
    Window window_manager_ = 0;   // the selection window watched for its end

    std::unique_ptr<TraySwitch> tray_;
    // Screen readers: looked for at the first wait, once the icons have
    // asked to dock; null when the user said no or there is no session bus.
    std::unique_ptr<freedesktop::AtspiBridge> atspi_;
    bool atspi_looked_ = false;

    // The one wait, over the display, the tray, the screen readers' buses and
    // watched descriptors.
    posix::PollLoop waits_;
    std::vector<std::unique_ptr<posix::FdNotifier>> watches_;
};

}  // namespace trez::x11
