// The class library's plumbing: what the core's files share, the simulator
// and tests use, and the program's units never see. Entry points include
// program.h alone.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/accessible.h"
#include "platform/core/backend.h"
#include "platform/core/program.h"
#include "platform/core/vcl.h"

namespace trez {

// The session ends (log-off, shut-down) while the program runs, maybe inside
// a modal loop or an animation: the clean-up of RunProgram's end, at once.
// Gives the exit code; the caller then ends the process without returning
// into the loops, which would find their windows gone.
int EndSession();

// The standard error box showing `text` (already with its full stop).
std::unique_ptr<TForm> MakeErrorBox(const std::string& text);
bool IsErrorBox(const TForm& form);

// The window system asks to close the application itself (its task-bar
// entry, or a termination signal). Queued like any message; the core decides
// what closing means.
void PostAppCloseRequest();

// The system's colours may have changed (a theme, high contrast): read them
// again, and every window repaints if any did.
void SystemColorsChanged();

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

// The notification-area registry. Removes every icon still registered; the program's end calls it.
void RemoveAllTrayIcons();
bool IsTrayCallback(const MSG& msg);

// The application's form with that window, if any.
TForm* FindForm(HWND h);

}  // namespace trez
