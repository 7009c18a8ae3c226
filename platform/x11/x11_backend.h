// The Linux desktop backend: Xlib top-level windows, the freedesktop system
// tray (XEmbed docking) and a tick counter with the Windows timer period.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/internal.h"

namespace trez::x11 {

// Xft.dpi from a resource string (RESOURCE_MANAGER's text); 96 without one.
int ParseXftDpi(std::string_view resources);

class SniTray;

class X11Backend : public Backend {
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
    std::uint32_t TickCount() override;
    int ScreenWidth() override;
    int ScreenHeight() override;
    int ScreenPixelsPerInch() override;
    Rect PrimaryMonitor() override;
    void CreateWindow(HWND h, const WindowParams& p, const Rect& client) override;
    void DestroyWindow(HWND h) override;
    void SetVisible(HWND h, bool visible) override;
    void SetBounds(HWND h, const Rect& client) override;
    void SetCaption(HWND h, std::string_view caption) override;
    void SetEnabled(HWND h, bool enabled) override;
    void Present(HWND h, const Canvas& canvas) override;
    void SetAppPresence(bool present, std::string_view title, const Image* icon) override;
    bool TrayAdd(const TrayIconInfo& icon) override;
    void TrayDelete(HWND hwnd, UINT id) override;

    // Installs Xlib error handlers: errors about vanished windows are
    // ignored; a lost connection ends the process with a message.
    static void InstallErrorHandlers();

private:
    struct Win;
    struct TrayIcon;
    struct Atoms;

    // Event handling.
    bool DrainEvents();  // handles every queued event; true if any came
    void ReportOutOfMemory();  // once per run
    void HandleEvent(XEvent& ev);
    bool HandleTrayEvent(XEvent& ev);
    void HandleWindowEvent(Win& w, XEvent& ev);
    int TimerTimeoutMs();
    void RunTimers();
    void RunWatchedFds(bool block);

    // Windows.
    Win* FindWin(Window xid);
    Win* FindWin(HWND h);
    void ApplyGeometry(Win& w);
    void ApplyShape(Win& w);
    void SetSizeHints(Win& w);
    void SetNames(Window xid, std::string_view cp1252);
    void PutCanvas(Win& w, int x, int y, int width, int height);
    void UpdateLeaderIcon(const Image* icon);
    void OnLeaderRestored();

    // Tray: the protocol in use (tray_switch.cpp), then XEmbed docking.
    void FollowTrayProtocol();
    bool XembedAdd(const TrayIconInfo& icon);
    void XembedDelete(HWND hwnd, UINT id);
    TrayIcon* FindIcon(Window xid);
    bool FollowTrayOwner();
    void UseTrayVisual(Window owner);
    void CreateIconWindow(TrayIcon& icon);
    void DropIconWindow(TrayIcon& icon, bool destroy);
    void RequestDock(TrayIcon& icon);
    void IconHandedBack(TrayIcon& icon);
    void Redock(TrayIcon& icon);
    void RunRedocks(std::int64_t now);
    std::int64_t NextRedock() const;
    void PaintIcon(TrayIcon& icon);
    void ShowTooltip(TrayIcon& icon);
    void HideTooltip();

    // Pixels.
    XImage* MakeImage(const std::vector<Pixel>& pixels, int width, int height);
    XImage* MakeImage(const std::vector<Pixel>& pixels, int width, int height, Visual* visual, int depth);

    Display* dpy_;
    int screen_;
    Window root_;
    Visual* visual_;
    int depth_;
    GC gc_;
    std::unique_ptr<Atoms> atoms_;
    bool has_shape_ = false;
    int pixels_per_inch_ = 0;  // 0: ask the server at the next use
    bool detectable_repeat_ = false;

    std::map<HWND, std::unique_ptr<Win>> windows_;
    std::vector<std::unique_ptr<TrayIcon>> icons_;  // in the order of adding

    Window leader_ = 0;
    bool leader_present_ = false;
    bool reported_out_of_memory_ = false;

    std::unique_ptr<SniTray> sni_;  // null without a session bus
    bool on_sni_ = false;
    std::vector<TrayIconInfo> tray_records_;  // every icon added, in order

    Window tray_manager_ = 0;
    Atom tray_selection_ = 0;
    // The visual the icon windows are made in: the tray's own when it
    // advertises one with alpha, else the screen's with a parent-relative
    // background.
    Visual* icon_visual_ = nullptr;
    int icon_depth_ = 0;
    Colormap icon_colormap_ = 0;  // ours, for an alpha visual only
    GC icon_gc_ = 0;              // for that depth

    Window tooltip_ = 0;
    XImage* tooltip_image_ = nullptr;
    Window tooltip_for_ = 0;        // icon the pending or shown tip belongs to
    std::int64_t tooltip_due_ = -1;  // monotonic ms, -1 when no tip is pending
    std::int64_t repaint_due_ = -1;  // icons painted once more after a compositing tray maps them

    struct Watch {
        int fd;
        std::function<void()> on_ready;
    };
    std::vector<Watch> watches_;
};

}  // namespace trez::x11
