// The class library's plumbing: what backends, the simulator and tests use
// and the program's units never see.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/vcl.h"

namespace trez {

// Starts the platform around a program entry: makes the application object,
// runs the entry, reports a start-up failure (exit code 1), and cleans up so
// that no window or tray icon outlives the program.
int RunProgram(const std::string& program_path, int (*entry)());

// The session ends (log-off, shut-down) while the program runs, maybe inside
// a modal loop or an animation: the clean-up of RunProgram's end, at once.
// Gives the exit code; the caller then ends the process without returning
// into the loops, which would find their windows gone.
int EndSession();

// Application title from the program file's path.
std::string TitleFromPath(const std::string& path);
// The error box's text: a full stop is added after a last character above '.'.
std::string ErrorBoxText(const std::string& message);

// The standard error box showing `text` (already with its full stop).
std::unique_ptr<TForm> MakeErrorBox(const std::string& text);

// The window system asks to close the application itself (its task-bar
// entry, or a termination signal). Queued like any message; the core decides
// what closing means.
void PostAppCloseRequest();

// The posted-message queue. Paint messages are not in it: the application
// makes them when it is empty.
bool QueueEmpty();
bool TakeMessage(MSG& out);
void ClearQueue();
// Puts messages back at the head of the queue, in their order.
void RequeueFront(const std::vector<MSG>& msgs);

// Icon handles made from window icons; the image stays the window's.
HICON RegisterIconImage(const Image* image);
void UnregisterIconImage(HICON h);
const Image* IconImage(HICON h);

// The notification-area registry: icons registered now, in order of adding.
std::vector<TrayIconInfo> RegisteredTrayIcons();
// Removes every icon still registered; the program's end calls it.
void RemoveAllTrayIcons();
bool IsTrayCallback(const MSG& msg);

// A form's sizes as its layout (or constructor) gave them, kept so that a
// change of the screen's resolution scales from them and never from an
// already rounded result.
struct DesignGeometry {
    int pixels_per_inch = 96;
    int text_height = 13;
    int font_height = -11;
    struct Control {
        TControl* control = nullptr;
        int left = 0, top = 0, width = 0, height = 0;
        int font_height = -11;
        Image picture;  // TImage only
    };
    std::vector<Control> controls;
};

// The application's form with that window, if any.
TForm* FindForm(HWND h);

}  // namespace trez
