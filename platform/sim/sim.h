// The headless backend: a virtual screen, notification area and clock, and a
// driver that runs a program on its own thread and hands control to a test
// whenever the program would block or (on request) pumps messages.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/internal.h"

namespace trez::sim {

struct SimWindow {
    HWND handle = 0;
    WindowParams params;
    Rect client;  // on the virtual screen
    bool visible = false;
    bool enabled = true;
    Canvas canvas;  // last presented client area
    std::vector<int> heights;  // client height at every bounds change
    int presents = 0;
};

// The tray keeps its own copy of the picture, as a shell does.
struct SimTrayIcon : TrayIconInfo {
    Image image;
};

class SimBackend : public Backend {
public:
    // Set-up, before the program starts.
    int screen_width = 1024;
    int screen_height = 768;
    int pixels_per_inch = 96;
    Rect primary_monitor{};  // empty: the whole screen
    std::uint32_t clock = 0x00100000;
    std::uint32_t tick_per_poll = 1;  // the clock advances at every poll
    // A fast processor (tick_per_poll 0): the counter takes a step of
    // step_ms when a wait for it ends, or after spin_polls_per_step polls
    // with no wait (a busy loop sees time pass too).
    std::uint32_t step_ms = 16;
    int spin_polls_per_step = 1000;
    bool refuse_tray_icons = false;
    bool tray_icons_shown = true;  // false: the icons wait for a host to dock them
    int fail_window_creation_at = 0;  // the nth window the core asks for fails (1-based)
    bool focus_askable = true;  // false: no way to ask the system for the keyboard
    // A desktop theme's own colours for named ones; the rest are classic.
    std::map<TColor, Pixel> system_colors;

    // What a user would see.
    std::map<HWND, SimWindow> windows;
    std::vector<SimTrayIcon> tray;  // in the order of adding
    bool app_present = false;
    std::string app_title;
    int presence_changes = 0;
    int windows_created = 0;
    // What happened, in order: "show H", "hide H", "tray+ H", "tray- H",
    // "focus H" (a reader gave the window the keys).
    std::vector<std::string> log;
    // Every window's caption at creation, kept after it is destroyed.
    std::map<HWND, std::string> created_captions;
    int polls = 0;
    // Waits for the counter's next step, and those of them that input ended.
    int tick_waits = 0;
    int tick_waits_woken = 0;
    // The accessible tree's changes as the core reported them, in order.
    std::vector<AccessibleEvent> accessible_events;

    // Called when the program would block, at every poll, and when it
    // waits for the counter (input injected then ends the wait).
    std::function<void()> on_block;
    std::function<void()> on_poll;
    std::function<void()> on_tick_wait;

    void WaitForEvents() override;
    void PollEvents() override;
    void WaitForEventsOrTick(std::uint32_t tick) override;
    std::uint32_t TickCount() override { return clock; }
    int ScreenPixelsPerInch() override { return pixels_per_inch; }
    Rect PrimaryMonitor() override {
        return primary_monitor.Empty() ? Rect{0, 0, screen_width, screen_height} : primary_monitor;
    }
    Pixel SystemColor(TColor named) override {
        auto it = system_colors.find(named);
        return it == system_colors.end() ? Backend::SystemColor(named) : it->second;
    }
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
    bool TrayIconsShown() override { return tray_icons_shown; }
    void AccessibleChanged(const AccessibleEvent& e) override { accessible_events.push_back(e); }

    const SimTrayIcon* FindTrayIcon(HWND hwnd, UINT id) const;

private:
    int spin_polls_ = 0;
};

// Runs a program entry on the sim. Only one side runs at a time: the test
// looks and injects input while the program is parked.
class Session {
public:
    explicit Session(int (*entry)(), std::string program_path = "/usr/bin/trezvanik");
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SimBackend& sim() { return sim_; }

    // Runs the program until it first waits for input (or ends).
    void Start();
    // Lets the program handle what was injected, until it waits again.
    void Run();
    // Lets the program run until `until` holds at a pump or wait point
    // (a wait for the counter included).
    void RunUntil(std::function<bool()> until);
    bool Exited() const { return exited_; }
    int ExitCode() const { return exit_code_; }
    // Input, injected and then handled (Run).
    void Tray(HWND hwnd, LPARAM mouse_message, UINT id = 1);
    void Press(HWND hwnd, int x, int y);    // left button down
    void Release(HWND hwnd, int x, int y);  // left button up
    void Click(HWND hwnd, int x, int y);    // down and up
    void Key(HWND hwnd, UINT vk);           // down and up
    void CloseRequest(HWND hwnd);
    // The window system's close request on the program's task-bar entry.
    void CloseAppRequest();
    // Injects without running.
    void Post(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

private:
    void Park();    // program side: give the turn to the test
    void Resume();  // test side: give the turn to the program, wait for it back
    void ProgramMain();

    SimBackend sim_;
    int (*entry_)();
    std::string path_;
    std::function<bool()> until_;
    // Heap-held: a program still parked when the test ends keeps waiting on
    // it, so it is left alive rather than destroyed under the waiter.
    struct Baton {
        std::mutex mu;
        std::condition_variable cv;
        bool program_turn = false;
    };
    Baton* baton_ = new Baton;
    bool started_ = false;
    bool exited_ = false;
    int exit_code_ = -1;
    std::thread thread_;
};

}  // namespace trez::sim
