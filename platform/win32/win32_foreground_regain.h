// A restarted shell gets our icons again. Docking them can make the shell's
// own windows the foreground (Wine's explorer activates each icon window it
// docks) while the window system still shows our dialog focused, so its keys
// would go to the shell. Only if the user was in our dialog, or on the icon
// that opened it, do we take the foreground back, and only from the shell,
// while the docking may last. The shell's activations reach us in no fixed
// order with our own: the foreground may still be in passage when we hear
// we lost it, and our thread may still call its dialog active. So we look
// again on a timer, and take the foreground back without asking our own
// active window.
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace trez::win32::native {

// Posted to the application window, and its timer's id: see whether the
// shell has the foreground.
constexpr UINT kRegain = WM_APP + 0x2A0;
constexpr UINT_PTR kRegainTimer = 0x2A0;

class ForegroundRegain {
public:
    // Before the icons go to a restarted shell: whether to watch, from the
    // foreground now and our shown windows (the latest shown last).
    void Start(HWND app, const std::vector<HWND>& shown);
    bool Watching() const { return regain_; }
    // Looks at the foreground again; true when ours should take it back now.
    bool Look(HWND app);

private:
    // From when, and whether, to take it back. A busy machine's shell took
    // four seconds to dock eight icons.
    bool regain_ = false;
    DWORD since_ = 0;
};

}  // namespace trez::win32::native
