// The Wayland desktop backend: xdg-shell toplevels drawn in shared-memory
// buffers, the seat's pointer and keyboard, the outputs' sizes and scale.
#pragma once
#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/freedesktop/activation_token.h"
#include "platform/freedesktop/atspi_bridge.h"
#include "platform/freedesktop/window_relative_tree.h"
#include "platform/posix/poll_loop.h"
#include "platform/wayland/shm_buffers.h"
#include "platform/wayland/wayland_library.h"
#include "platform/wayland/wayland_tray.h"

namespace trez::wayland {

class WaylandBackend : public Backend, private posix::PollSource {
public:
    // The compositor `name` names (as WAYLAND_DISPLAY does; null: the
    // environment's). Null, with the reason on stderr, when it cannot be
    // reached or lacks what the program needs.
    static std::unique_ptr<WaylandBackend> Connect(const char* name);
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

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

    struct Win;
    struct Output;
    struct Seat;
    struct FocusAsk;

private:
    explicit WaylandBackend(wl_display* display);
    bool Bind();  // the globals; false when one the program needs is missing

    // Waiting (wayland_backend.cpp): one round of the wait loop, whose
    // sources are the compositor's connection (this backend), the tray, the
    // screen readers' bus and the watched descriptors. Reading and
    // dispatching what the compositor sent; a lost connection ends the
    // program.
    void Round(bool block, int limit_ms = -1);
    void AppendFds(std::vector<pollfd>& fds) const override;
    int TimeoutMs() const override;
    void Dispatch(std::span<const pollfd> polled) override;
    // WaitForEvents, and with a tick, no later than the counter's next step.
    void Wait(const std::uint32_t* tick);
    [[noreturn]] void ConnectionLost();

    // Windows (wayland_windows.cpp).
    Win* FindWin(HWND h);
    Win* FindWin(wl_surface* s);
    void MapWin(Win& w);
    void UnmapWin(Win& w);
    void Flush(Win& w);
    // Windows whose last paint found no memory for its buffer: tried again
    // after every wait, and the wait is bounded while there are any.
    bool AnyStarved() const;
    void RetryStarved();
    // The largest of the outputs' scales, as a whole number.
    int Scale() const;
    // The scale the next window shown is drawn for (120ths): where the
    // program's windows were last seen, else the largest output's.
    int PlacedScale();

    // The drawn frame (wayland_frame.cpp): composing it round the client
    // area, and what the pointer does on it. The pointer's calls return true
    // when the event was the frame's, not the client area's.
    static int FrameScale(const Win& w);  // the drawn frame's whole multiple of its classic size
    static int OuterWidth(const Win& w);  // the picture's size, frame and all
    static int OuterHeight(const Win& w);
    // Into a buffer `stride` pixels wide.
    void ComposeFrame(Win& w, std::uint32_t* memory, int stride);
    void RepaintFrame(Win& w);
    bool FrameMotion(Win& w);
    bool FrameButton(Win& w, std::uint32_t serial, std::uint32_t button, bool down);
    void FrameLeft(Win& w);

    // Input (wayland_input.cpp).
    void SeatCapabilities(std::uint32_t caps);
    void DropPointer();
    void DropKeyboard();
    void SetCursor(std::uint32_t serial);
    LPARAM ClientLParam(const Win& w) const;  // where the pointer is, in client coordinates

public:
    // The protocol's listeners reach the backend through these.
    void OnGlobal(wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version);
    void OnGlobalRemove(std::uint32_t name);
    void OnConfigure(Win& w, std::uint32_t serial);
    void OnClose(Win& w);
    void OnToplevelStates(Win& w, bool active);
    void OnDecorationMode(Win& w, std::uint32_t mode);
    void OnFrameDone(Win& w);
    void OnSurfaceEnter(Win& w, wl_output* output);
    void OnSurfaceLeave(Win& w, wl_output* output);
    void OnPreferredScale(Win& w, std::uint32_t scale);
    void OnFocusToken(FocusAsk& ask, const char* token);
    void OnCapabilities(std::uint32_t caps) { SeatCapabilities(caps); }
    void OnPointerEnter(std::uint32_t serial, wl_surface* s, wl_fixed_t x, wl_fixed_t y);
    void OnPointerLeave(wl_surface* s);
    void OnPointerMotion(wl_fixed_t x, wl_fixed_t y);
    void OnPointerButton(std::uint32_t serial, std::uint32_t button, std::uint32_t state);
    void OnKeymap(std::uint32_t format, int fd, std::uint32_t size);
    void OnKeyboardEnter(wl_surface* s);
    void OnKeyboardLeave(wl_surface* s);
    void OnKey(std::uint32_t key, std::uint32_t state);
    void OnModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    void OnOutputChanged() { pixels_per_inch_ = 0; }

private:
    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wm_base_ = nullptr;
    zxdg_decoration_manager_v1* decorations_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;  // null: the compositor decides the focus alone
    // The hosts' focus tokens: which window a token is for.
    freedesktop::ActivationToken tokens_;
    // Tokens asked for on the program's own behalf (wayland_focus.cpp),
    // not yet handed back.
    std::vector<std::unique_ptr<FocusAsk>> focus_asks_;
    void DropFocusAsks(HWND h);
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractional_ = nullptr;  // only with the viewporter
    wl_seat* seat_ = nullptr;
    std::uint32_t seat_name_ = 0;
    std::vector<std::unique_ptr<Output>> outputs_;
    int pixels_per_inch_ = 0;  // 0: from the outputs at the next use
    int drawn_scale_ = 120;  // the scale pixels_per_inch_ comes from, in 120ths
    HWND placed_ = 0;          // the window whose place the compositor told last

    std::map<HWND, std::unique_ptr<Win>> windows_;
    std::uint64_t showings_ = 0;
    std::unique_ptr<WaylandTray> tray_;
    // Screen readers: looked for at the first wait, once the icons are on
    // their way; null when the user said no or there is no session bus.
    // They get the tree with each window at 0,0: where it is, only the
    // compositor knows.
    std::unique_ptr<freedesktop::WindowRelativeTree> reader_tree_;
    std::unique_ptr<freedesktop::AtspiBridge> atspi_;
    bool atspi_looked_ = false;

    // The seat's devices.
    wl_pointer* pointer_ = nullptr;
    Win* pointer_win_ = nullptr;
    int pointer_x_ = 0, pointer_y_ = 0;  // in the window's buffer pixels
    wl_keyboard* keyboard_ = nullptr;
    Win* keyboard_win_ = nullptr;
    // The compositor's keymap, read when a window of ours first has the
    // keyboard: most runs never need it, and reading it costs a library
    // and some hundreds of kilobytes.
    int keymap_fd_ = -1;
    std::uint32_t keymap_size_ = 0;
    void ReadKeymap();
    xkb_context* xkb_context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* xkb_state_ = nullptr;
    wl_cursor_theme* cursor_theme_ = nullptr;
    int cursor_scale_ = 0;
    wl_surface* cursor_surface_ = nullptr;

    std::vector<std::unique_ptr<posix::FdNotifier>> watches_;
    posix::PollLoop waits_;
};

}  // namespace trez::wayland
