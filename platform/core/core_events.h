// The one door through which a backend's events come up into the core. A
// backend is handed it when it is set (SetBackend) and reaches the core
// through nothing else but the accessible tree's reads (accessible_tree.h).
#pragma once
#include "platform/core/wintypes.h"

namespace trez {

class CoreEvents {
public:
    // A message for one of the core's windows (0: the application's own).
    // Messages for windows the core no longer has are dropped.
    virtual void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The window system asks to close the application itself (its task-bar
    // entry, a termination signal); queued, the core decides what it means.
    virtual void RequestAppClose() = 0;
    // The session ends (log-off, shut-down) inside whatever loop runs: the
    // core cleans up at once and gives the exit code. The caller then ends
    // the process without returning into the loops.
    virtual int EndSession() = 0;
    // Nothing waits in the queue: a blocking wait may go on waiting.
    virtual bool QueueEmpty() const = 0;
    // The system's colours may have changed (a theme, high contrast): the
    // core reads them again and repaints the open windows if any did.
    virtual void SystemColorsChanged() = 0;


protected:
    ~CoreEvents() = default;
};

}  // namespace trez
