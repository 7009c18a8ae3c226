// The application object: its windows, its message loops, its task-bar
// entry.
#include <algorithm>
#include <utility>

#include "platform/core/core_key.h"
#include "platform/core/font.h"
#include "platform/core/form_roster.h"
#include "platform/core/internal.h"

using namespace trez;

TApplication::TApplication() : roster_(std::make_unique<FormRoster>()) {}

TApplication::~TApplication() {
    while (!owned_.empty()) {
        roster_->Remove(owned_.back().get());
        owned_.pop_back();
    }
    if (presence_) {
        presence_ = false;
        try {
            CurrentBackend().SetAppPresence(false, Title, &IconImage);
        } catch (...) {
        }
    }
}

const std::vector<TForm*>& TApplication::Forms() const { return roster_->All(); }

void TApplication::LoadForm(TForm& form) { form.LoadLayout(CoreKey{}); }

void TApplication::AdoptForm(TForm* form) {
    roster_->Add(form, form->State(CoreKey{}));
    owned_.emplace_back(form);
    form->DoCreate(CoreKey{});
    if (MainForm == nullptr) MainForm = form;
}

TForm* trez::FindForm(HWND h) {
    return h == 0 || !Application ? nullptr : Application->Roster(CoreKey{}).ByHandle(h);
}

void TApplication::UpdatePresence(const CoreKey&) {
    bool any = roster_->AnyVisible();
    if (any == presence_) return;
    presence_ = any;
    CurrentBackend().SetAppPresence(any, Title, &IconImage);
}

bool TApplication::TakePosted(MSG& out) {
    CurrentBackend().PollEvents();
    return TakeMessage(out);
}

// Paint comes last, as on the original platform: only when nothing is
// posted, and then as a message that ends a wait like any other.
bool TApplication::TakePaint(MSG& out) {
    TForm* f = roster_->NextToPaint();
    if (f) out = MSG{f->Handle(), WM_PAINT, 0, 0};
    return f != nullptr;
}

void TApplication::WaitForInput() {
    if (!QueueEmpty()) return;
    // The first time nothing is left to do once the icons are in the tray,
    // the faces the windows name are found, so that no first click waits
    // for the search and no idle hour keeps what the search read. Not
    // before: the search takes a processor for some milliseconds, which on
    // a small machine the tray and the display server need to dock the
    // icons.
    if (running_ && !faces_found_ && CurrentBackend().TrayIconsShown()) {
        faces_found_ = true;
        FindFaces();
        return;
    }
    CurrentBackend().WaitForEvents();
}

void TApplication::FindFaces() {
    std::vector<std::string> names;
    for (TForm* f : roster_->All()) {
        names.push_back(f->Font.Name);
        for (TComponent* c : f->Components())
            if (auto* control = dynamic_cast<TControl*>(c)) names.push_back(control->EffectiveFont().Name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    trez::FindSystemFaces(names);
}

void TApplication::Handle(const MSG& msg) {
    polled_idle_ = false;
    if (msg.message == WM_QUIT) {
        Terminated = true;
    } else if (msg.hwnd == 0 && msg.message == WM_CLOSE) {
        // The application's own window closed (its task-bar entry): that
        // closes the main form, whose rules decide the rest.
        if (MainForm) {
            try {
                MainForm->Close();
            } catch (const std::exception& e) {
                HandleException(e);
            }
        }
    } else {
        DispatchMessage(msg);
    }
}

void TApplication::HandleMessage() {
    MSG m;
    if (TakePosted(m) || TakePaint(m)) Handle(m);
    else WaitForInput();
}

void TApplication::ProcessMessages() {
    // Read before the look at the window system: time that passes during
    // it must count as the counter moving.
    const DWORD tick = CurrentBackend().TickCount();
    bool handled = false;
    MSG m;
    for (; TakePosted(m); handled = true) Handle(m);
    for (; TakePaint(m); handled = true) Handle(m);
    polled_idle_ = !handled;
    idle_tick_ = tick;
}

// A wait that reads the counter and handles messages by turns (the About
// box's) would keep a processor busy until the counter moves. When the
// counter reads what it read at an idle ProcessMessages, and nothing has
// been handled or become due since, nothing can change before its next
// step or the next event: the core sleeps in the backend until either.
// One sleep per idle look, so the program's own turn comes first after any
// wake-up.
DWORD TApplication::TickCount(const CoreKey&) {
    Backend& backend = CurrentBackend();
    DWORD now = backend.TickCount();
    if (std::exchange(polled_idle_, false) && now == idle_tick_ && QueueEmpty() && !roster_->NextToPaint()) {
        backend.WaitForEventsOrTick(now);
        now = backend.TickCount();
    }
    return now;
}

void TApplication::DispatchMessage(const MSG& msg) {
    // A click that comes while start-up still creates windows waits for it
    // to end: its handler may need a window not made yet.
    if (!running_ && IsTrayCallback(msg)) {
        held_.push_back(msg);
        return;
    }
    if (TForm* f = FindForm(msg.hwnd)) f->DispatchGuarded(msg, CoreKey{});
}

void TApplication::Run() {
    running_ = true;
    RequeueFront(held_);
    held_.clear();
    if (ShowMainForm && MainForm) MainForm->Show();
    do {
        HandleMessage();
    } while (!Terminated);
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::HandleException(const std::exception& e) { ShowException(e.what()); }
