// What the core needs from a window system. A backend only moves pixels and
// events; every rule about loops, modality and closing stays in the core.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/accessible.h"
#include "platform/core/accessible_tree.h"
#include "platform/core/canvas.h"
#include "platform/core/core_events.h"
#include "platform/core/image.h"
#include "platform/core/wintypes.h"

namespace trez {

enum class FrameKind { Sizeable, Dialog, Borderless };

// How a top-level window looks to the window system.
struct WindowParams {
    FrameKind frame = FrameKind::Sizeable;
    bool stay_on_top = false;
    bool close_box = false;  // the window system's close function is offered
    std::string caption;  // Windows-1252
};

// Non-client sizes the core assumes for a framed window (outer minus client),
// used to place windows and to centre them.
struct FrameMetrics {
    int left = 0, top = 0, right = 0, bottom = 0;
};
FrameMetrics MetricsFor(FrameKind kind);

struct TrayIconInfo {
    HWND hwnd = 0;
    UINT id = 0;
    UINT flags = 0;
    UINT callback = 0;
    std::string tip;  // Windows-1252, empty for none
    const Image* icon = nullptr;  // valid until the icon is deleted
    std::string app_title;  // the program's title, Windows-1252: what hosts call the item
};

class Backend {
public:
    virtual ~Backend() = default;

    // The core's door and its accessible tree, handed over by SetBackend
    // before any other call.
    void Attach(CoreEvents& events, AccessibleTree& tree) {
        core_ = &events;
        tree_ = &tree;
    }
    // Both throw std::logic_error before Attach.
    CoreEvents& Core() const;
    AccessibleTree& Tree() const;

    // Events. The backend turns native events into core messages through
    // Core() (mouse and keys over a window in client coordinates, tray
    // callbacks, WM_CLOSE for the window system's close request on a window,
    // RequestAppClose for one on the application's task-bar entry).
    // Blocks until at least one event has been turned into a message, or the
    // backend has nothing more to deliver (then it may return without one).
    virtual void WaitForEvents() = 0;
    // Never blocks.
    virtual void PollEvents() = 0;
    // Blocks like WaitForEvents, but returns by the time TickCount() has
    // moved on from `tick` at the latest (at once if it already has): the
    // core's way to sleep through a busy wait on the counter.
    virtual void WaitForEventsOrTick(std::uint32_t tick) = 0;

    // Milliseconds, 32 bits, wrapping.
    virtual std::uint32_t TickCount() = 0;
    // The resolution the desktop asks programs to draw at (96 unless set),
    // read afresh at every call: it may change while the program runs.
    virtual int ScreenPixelsPerInch() = 0;
    // The primary monitor in screen coordinates: where dialogs are centred.
    virtual Rect PrimaryMonitor() = 0;
    // The system's colour for a named one (clBtnFace, clWindowText, ...),
    // as the desktop's theme has it. The core keeps what it read until the
    // backend reports a change. By default the classic fixed colours.
    virtual Pixel SystemColor(TColor named);

    // Windows. Bounds are the client area in screen coordinates; a height of
    // 0 shows nothing while the window still counts as visible.
    // CreateWindow throws std::runtime_error when the window cannot be made.
    virtual void CreateWindow(HWND h, const WindowParams& p, const Rect& client) = 0;
    virtual void DestroyWindow(HWND h) = 0;
    virtual void SetVisible(HWND h, bool visible) = 0;
    virtual void SetBounds(HWND h, const Rect& client) = 0;
    virtual void SetCaption(HWND h, std::string_view caption) = 0;
    virtual void SetEnabled(HWND h, bool enabled) = 0;
    // A reader moved the focus into the window: it asks the window system
    // for the keyboard, as a click on it would. True when the system was
    // asked (it may still refuse); false where the backend has no way to ask.
    virtual bool FocusWindow(HWND) { return false; }
    // The client area's new contents.
    virtual void Present(HWND h, const Canvas& canvas) = 0;

    // The program's task-bar entry: present exactly while a window is visible.
    virtual void SetAppPresence(bool present, std::string_view title, const Image* icon) = 0;

    // Notification area. The core keeps the (hwnd, id) bookkeeping; these
    // only show and remove an icon. Return false if the area refuses.
    virtual bool TrayAdd(const TrayIconInfo& icon) = 0;
    virtual void TrayDelete(HWND hwnd, UINT id) = 0;
    // Whether every icon added is in the area by now (a tray may still be
    // docking them). A backend whose shell takes icons at once says yes.
    // One that says no returns from WaitForEvents when that turns to yes.
    virtual bool TrayIconsShown() { return true; }

    // The accessible tree changed (accessible.h). Only backends that serve
    // the tree to assistive clients need it.
    virtual void AccessibleChanged(const AccessibleEvent&) {}

private:
    CoreEvents* core_ = nullptr;
    AccessibleTree* tree_ = nullptr;
};

// The classic colours of the named ones: what a backend without a theme of
// its own gives.
Pixel ClassicSystemColor(TColor named);

// The backend the core talks to; set once at start-up, which hands it the
// core's door.
Backend& CurrentBackend();
void SetBackend(Backend* backend);
bool HasBackend();

}  // namespace trez
