/*
 * Plays a window system in memory and runs a program against it in turns with a test. The backend
 * records windows, tray icons and a log, and moves a virtual clock on polls and waits. Session
 * puts the program on its own thread: the backend's hooks park it there, and Resume, on the test's
 * side, passes it the turn and sleeps until the turn comes back. The baton's mutex and flag order
 * the two sides, so the rest of the shared state needs no lock while turns are kept.
 */
#include "platform/sim/sim.h"

#include <algorithm>
#include <stdexcept>


namespace trez::sim {

void SimBackend::WaitForEvents() {
    if (on_block) on_block();
}

void SimBackend::PollEvents() {
    ++polls;
    clock += tick_per_poll;
    // With tick_per_poll at 0, a loop that only polls still sees time pass: with 1000 polls per
    // step and a step of 16, the 1000th poll adds 16 and the count starts again.
    if (tick_per_poll == 0 && spin_polls_per_step > 0 && ++spin_polls_ >= spin_polls_per_step) {
        clock += step_ms;
        spin_polls_ = 0;
    }
    if (on_poll) on_poll();
}

void SimBackend::WaitForEventsOrTick(std::uint32_t tick) {
    // The counter has already left the caller's tick, so there is nothing to wait for and no wait
    // is counted.
    if (clock != tick) return;
    ++tick_waits;
    if (on_tick_wait) on_tick_wait();
    if (!Core().QueueEmpty()) {
        ++tick_waits_woken;
        return;
    }
    // Counted from the caller's tick, not added to the clock, so the wait ends exactly one step
    // later whatever the hook did to the clock.
    clock = tick + step_ms;
    spin_polls_ = 0;
}

void SimBackend::CreateWindow(HWND h, const WindowParams& p, const Rect& client) {
    ++windows_created;
    // The count goes up before this test, so a refused window uses up its number: with 2 here the
    // second request throws and the third succeeds. 0 never matches.
    if (fail_window_creation_at == windows_created) throw std::runtime_error("window creation refused");
    SimWindow w;
    w.handle = h;
    w.params = p;
    w.client = client;
    w.heights.push_back(client.Height());
    created_captions[h] = p.caption;
    windows[h] = std::move(w);
}

void SimBackend::DestroyWindow(HWND h) {
    if (auto it = windows.find(h); it != windows.end()) windows.erase(it);
}

void SimBackend::SetVisible(HWND h, bool visible) {
    // at() throws std::out_of_range for a handle that is not in the map, where operator[] would
    // quietly make an empty window.
    windows.at(h).visible = visible;
    log.push_back((visible ? "show " : "hide ") + std::to_string(h));
}

void SimBackend::SetBounds(HWND h, const Rect& client) {
    auto& w = windows.at(h);
    // Compared before the new box is stored; a move or a change of width alone adds no entry.
    if (w.client.Height() != client.Height()) w.heights.push_back(client.Height());
    w.client = client;
}

void SimBackend::SetCaption(HWND h, std::string_view caption) { windows.at(h).params.caption = std::string(caption); }

void SimBackend::SetEnabled(HWND h, bool enabled) { windows.at(h).enabled = enabled; }

bool SimBackend::FocusWindow(HWND h) {
    if (!focus_askable) return false;
    log.push_back("focus " + std::to_string(h));
    return true;
}

void SimBackend::Present(HWND h, const Canvas& canvas) {
    auto& w = windows.at(h);
    w.canvas = canvas;
    ++w.presents;
}

void SimBackend::SetAppPresence(bool present, std::string_view title, const Image*) {
    app_present = present;
    app_title = std::string(title);
    ++presence_changes;
}

bool SimBackend::TrayAdd(const TrayIconInfo& icon) {
    if (refuse_tray_icons) return false;
    SimTrayIcon t;
    static_cast<TrayIconInfo&>(t) = icon;
    if (icon.icon) t.image = *icon.icon;
    t.icon = nullptr;  // the program's picture may go first; the copy stays
    tray.push_back(std::move(t));
    log.push_back("tray+ " + std::to_string(icon.hwnd));
    return true;
}

void SimBackend::TrayDelete(HWND hwnd, UINT id) {
    log.push_back("tray- " + std::to_string(hwnd));
    tray.erase(std::remove_if(tray.begin(), tray.end(),
                              [&](const SimTrayIcon& t) { return t.hwnd == hwnd && t.id == id; }),
               tray.end());
}

const SimTrayIcon* SimBackend::FindTrayIcon(HWND hwnd, UINT id) const {
    for (const auto& t : tray)
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}

// ---- Session ----

Session::Session(int (*entry)(), std::string program_path) : entry_(entry), path_(std::move(program_path)) {
    sim_.on_block = [this] { Park(); };
    // Polls and counter waits park the program only while RunUntil has a condition set; the
    // condition runs on the program's thread.
    sim_.on_poll = [this] {
        if (until_ && until_()) Park();
    };
    sim_.on_tick_wait = sim_.on_poll;
}

Session::~Session() {
    if (thread_.joinable() && !exited_) {
        thread_.detach();  // parked for good; the scenario's process ends next
        return;
    }
    if (thread_.joinable()) thread_.join();
    delete baton_;
}

void Session::ProgramMain() {
    {
        std::unique_lock lock(baton_->mu);
        // Waits on the flag, not just the signal, so a Resume that came before this thread got
        // here is not missed.
        baton_->cv.wait(lock, [this] { return baton_->program_turn; });
    }
    SetBackend(&sim_);
    int code = RunProgram(path_, entry_);
    // The result is stored before the turn goes back, under the same lock, so Resume returns with
    // the exit code and exited_ already in place.
    std::unique_lock lock(baton_->mu);
    exit_code_ = code;
    exited_ = true;
    baton_->program_turn = false;
    baton_->cv.notify_all();
}

void Session::Park() {
    std::unique_lock lock(baton_->mu);
    baton_->program_turn = false;
    baton_->cv.notify_all();
    // Waiting lets go of the mutex, which is what allows Resume to wake and go on.
    baton_->cv.wait(lock, [this] { return baton_->program_turn; });
}

void Session::Resume() {
    // An ended program can never give the turn back, so waiting for it would hang.
    if (exited_) return;
    std::unique_lock lock(baton_->mu);
    baton_->program_turn = true;
    baton_->cv.notify_all();
    baton_->cv.wait(lock, [this] { return !baton_->program_turn; });
}

void Session::Start() {
    if (started_) throw std::logic_error("already started");
    started_ = true;
    thread_ = std::thread([this] { ProgramMain(); });
    Resume();
}

void Session::Run() {
    // Without a condition, polls pass straight through and the turn comes back only when the
    // program blocks or ends.
    until_ = nullptr;
    Resume();
}

void Session::RunUntil(std::function<bool()> until) {
    // If the condition already holds, the program does not run at all. Otherwise the turn may also
    // come back because the program blocked or ended, so a return does not prove that the
    // condition holds.
    if (until()) return;
    until_ = std::move(until);
    Resume();
    until_ = nullptr;
}

void Session::Post(HWND hwnd, UINT msg, WPARAM w, LPARAM l) { sim_.Core().Post(hwnd, msg, w, l); }

void Session::Tray(HWND hwnd, LPARAM mouse_message, UINT id) {
    const SimTrayIcon* icon = sim_.FindTrayIcon(hwnd, id);
    if (!icon) throw std::logic_error("no such tray icon");
    Post(hwnd, icon->callback, id, mouse_message);
    Run();
}

void Session::Press(HWND hwnd, int x, int y) {
    Post(hwnd, WM_LBUTTONDOWN, 1, MakeLParam(x, y));
    Run();
}

void Session::Release(HWND hwnd, int x, int y) {
    Post(hwnd, WM_LBUTTONUP, 0, MakeLParam(x, y));
    Run();
}

void Session::Click(HWND hwnd, int x, int y) {
    // Both messages are queued before the program runs, so it finds the release waiting behind the
    // press; Press followed by Release lets it run until it blocks in between.
    Post(hwnd, WM_LBUTTONDOWN, 1, MakeLParam(x, y));
    Post(hwnd, WM_LBUTTONUP, 0, MakeLParam(x, y));
    Run();
}

void Session::Key(HWND hwnd, UINT vk) {
    Post(hwnd, WM_KEYDOWN, vk, 0);
    Post(hwnd, WM_KEYUP, vk, 0);
    Run();
}

void Session::CloseRequest(HWND hwnd) {
    Post(hwnd, WM_CLOSE, 0, 0);
    Run();
}

void Session::CloseAppRequest() {
    sim_.Core().RequestAppClose();
    Run();
}

}  // namespace trez::sim
