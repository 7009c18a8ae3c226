// The application object: its windows, its message loops, its task-bar
// entry.
#include <algorithm>

#include "platform/core/internal.h"

using namespace trez;

TApplication::~TApplication() {
    by_handle_.clear();
    while (!owned_.empty()) {
        forms_.erase(std::find(forms_.begin(), forms_.end(), owned_.back().get()));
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

TForm* TApplication::FindForm(HWND h) const {
    if (h == 0) return nullptr;
    // Indexed as found: with error boxes stacked deep, every message to the
    // innermost one would otherwise walk the whole list.
    if (auto it = by_handle_.find(h); it != by_handle_.end()) return it->second;
    for (TForm* f : forms_)
        if (++examined_, f->handle_ == h) {
            by_handle_[h] = f;
            return f;
        }
    return nullptr;
}

void TApplication::UpdatePresence() {
    bool any = std::any_of(forms_.begin(), forms_.end(), [this](TForm* f) { return ++examined_, f->Visible(); });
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
    for (TForm* f : forms_)
        if (++examined_, f->visible_ && f->handle_ && f->dirty_) {
            out = MSG{f->handle_, WM_PAINT, 0, 0};
            return true;
        }
    return false;
}

void TApplication::WaitForInput() {
    if (QueueEmpty()) CurrentBackend().WaitForEvents();
}

void TApplication::Handle(const MSG& msg) {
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
    MSG m;
    while (TakePosted(m)) Handle(m);
    while (TakePaint(m)) Handle(m);
}

void TApplication::DispatchMessage(const MSG& msg) {
    // A click that comes while start-up still creates windows waits for it
    // to end: its handler may need a window not made yet.
    if (!running_ && IsTrayCallback(msg)) {
        held_.push_back(msg);
        return;
    }
    if (TForm* f = FindForm(msg.hwnd)) f->DispatchGuarded(msg);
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
