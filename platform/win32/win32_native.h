// The system side of the Windows backend. The core's names (HWND, MSG,
// PostMessage, the WM_ numbers) are the program's own and clash with
// <windows.h>, so the two never meet in one file: this seam carries only
// plain types, and only the native files (win32_native.cpp and its
// neighbours that say so) include the system's header.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trez::win32::native {

using Handle = std::uintptr_t;  // a system window; 0 is none

enum class Frame { Sizeable, Dialog, Borderless };

// Where system events go: the backend turns them into core messages. The
// numbers are the system's, which are the core's too.
class Events {
public:
    // `window` is the core's handle given at creation.
    virtual void Message(std::uint32_t window, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) = 0;
    // The close command of the task-bar entry.
    virtual void AppCloseRequested() = 0;
    // The session ends (log-off, shut-down), maybe inside any loop of the
    // program: clean up at once and give the exit code. The system may end
    // the process as soon as its message is answered, so the caller ends it
    // right after and never returns into the loops.
    virtual int SessionEnding() = 0;
    // The system's colours or settings changed (WM_SYSCOLORCHANGE,
    // WM_SETTINGCHANGE): a theme may have new colours.
    virtual void ColorsChanged() = 0;

protected:
    ~Events() = default;
};

// Raised with the system's own text when it refuses a window.
class SystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 32-bit pixels 0xAARRGGBB, top row first.
struct Pixels {
    const std::uint32_t* data = nullptr;
    int width = 0, height = 0;
};

struct WindowSpec {
    std::uint32_t core = 0;
    Frame frame = Frame::Sizeable;
    bool topmost = false;
    bool close_box = false;
    std::string caption;                // Windows-1252
    int x = 0, y = 0, width = 0, height = 0;  // client area on the screen
};

// Registers the window classes and makes the hidden application window that
// owns every other. Throws SystemError.
void Start(Events* events);
void Stop();

// Dispatches every pending system message; never blocks.
void Pump();
// Blocks until a system message is pending, or at most timeout_ms (-1: no limit).
void Wait(int timeout_ms = -1);
// Microseconds of a monotonic clock.
std::uint64_t MonotonicMicroseconds();

Handle CreateWin(const WindowSpec& spec);  // throws SystemError
void DestroyWin(Handle h);
void ShowWin(Handle h, bool visible);
void PlaceWin(Handle h, int x, int y, int width, int height);  // client area
void SetCaption(Handle h, std::string_view caption);
void EnableWin(Handle h, bool enabled);
// The client area's new contents, kept for repainting.
void SetContents(Handle h, Pixels pixels);

// The application window's task-bar entry.
void SetAppEntry(bool present, std::string_view title, Pixels icon);

// The notification area, through Shell_NotifyIconA with the first version of
// its record (88 bytes). Icons are kept and added again when the shell
// restarts (its TaskbarCreated broadcast).
bool TrayAdd(Handle window, std::uint32_t id, std::uint32_t flags, std::uint32_t callback, std::string_view tip,
             Pixels icon);
void TrayDelete(Handle window, std::uint32_t id);

// A system message box with the stop icon, for when no window of ours can be made.
void StopBox(std::string_view title, std::string_view text);

}  // namespace trez::win32::native
