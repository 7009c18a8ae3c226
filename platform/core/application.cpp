#include <algorithm>
#include <deque>

#include "platform/core/backend.h"
#include "platform/core/props.h"
#include "platform/core/resources.h"
#include "platform/core/vcl.h"

using namespace trez;

TApplication* Application = nullptr;

namespace trez {
namespace {

// The platform's standard error box: stop icon, the text, one OK button.
class TErrorBox : public TForm {
public:
    const char* ClassName() const override { return "TErrorBox"; }
    const char* LayoutName() const override { return ""; }

    explicit TErrorBox(const std::string& text) {
        Caption = Application->Title;
        BorderStyle = bsDialog;
        BorderIcons = {"biSystemMenu"};
        FormStyle = fsStayOnTop;
        Position = poScreenCenter;

        auto* icon = AddComponent<TImage>("Image1");
        Canvas art(32, 32, ColorToPixel(clBtnFace));
        DrawStopIcon(art, 0, 0, art.Bounds());
        icon->Picture.width = icon->Picture.height = 32;
        icon->Picture.pixels = art.pixels();
        icon->Left = icon->Top = 11;
        icon->Width = icon->Height = 32;

        label_ = AddComponent<TLabel>("Label1");
        label_->SetCaption(text);
        label_->Left = 59;
        label_->Top = 11 + (32 - label_->Height) / 2;

        auto* ok = AddComponent<TButton>("Button1");
        ok->Caption = "OK";
        ok->ModalResult = mrOk;
        ok->Width = 75;
        ok->Height = 23;
        int w = std::max(label_->Left + label_->Width + 19, 160);
        ok->Left = (w - ok->Width) / 2;
        ok->Top = 56;
        SetClientWidth(w);
        SetClientHeight(ok->Top + ok->Height + 11);

        // Escape answers the box like its button.
        BindMessage(WM_KEYDOWN, [this](TMessage& m) {
            if (m.WParam == VK_ESCAPE) ModalResult = mrCancel;
            else DefaultHandler(m);
        });
    }

    // Its own loop, as the system's message box has: a quit message ends the
    // box and is put back for the loop outside.
    void Execute() {
        std::vector<TForm*> disabled = DisableOtherWindows();
        Show();
        ModalResult = mrNone;
        while (ModalResult == mrNone) {
            CurrentBackend().PollEvents();
            MSG m;
            if (!TakeMessage(m)) {
                Application->Idle();
                continue;
            }
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                ModalResult = mrCancel;
                break;
            }
            Application->DispatchMessage(m);
        }
        Hide();
        EnableWindows(disabled);
    }

private:
    TLabel* label_ = nullptr;
};

}  // namespace

std::string TitleFromPath(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // Windows-1252 upper-case letters, the multiplication sign excepted.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) name[i] = static_cast<char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E) name[i] = static_cast<char>(c + 16);
        else if (c == 0x9F) name[i] = static_cast<char>(0xFF);
    }
    return name;
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

int RunProgram(const std::string& program_path, int (*entry)()) {
    Application = new TApplication();
    Application->Title = TitleFromPath(program_path);
    try {
        if (HasResource("MAINICON.ico")) Application->IconImage = DecodeIco(FindResource("MAINICON.ico"));
    } catch (const std::exception&) {
        // The program runs on without an application icon.
    }
    int code = 0;
    try {
        code = entry();
    } catch (const std::exception& e) {
        Application->ShowException(e.what());
        code = 1;
    }
    RemoveAllTrayIcons();
    delete Application;
    Application = nullptr;
    ClearQueue();
    return code;
}

}  // namespace trez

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
        if (f->handle_ == h) {
            by_handle_[h] = f;
            return f;
        }
    return nullptr;
}

void TApplication::UpdatePresence() {
    bool any = std::any_of(forms_.begin(), forms_.end(), [](TForm* f) { return f->Visible(); });
    if (any == presence_) return;
    presence_ = any;
    CurrentBackend().SetAppPresence(any, Title, &IconImage);
}

bool TApplication::ProcessMessage() {
    CurrentBackend().PollEvents();
    MSG m;
    if (!TakeMessage(m)) return false;
    if (m.message == WM_QUIT) Terminated = true;
    else DispatchMessage(m);
    return true;
}

void TApplication::Idle() {
    FlushPaint();
    if (QueueEmpty()) CurrentBackend().WaitForEvents();
}

void TApplication::HandleMessage() {
    if (!ProcessMessage()) Idle();
}

void TApplication::ProcessMessages() {
    while (ProcessMessage()) {
    }
    FlushPaint();
}

void TApplication::FlushPaint() {
    for (TForm* f : forms_) f->PresentIfDirty();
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

void TApplication::ShowException(const std::string& message) {
    auto box = std::make_unique<TErrorBox>(ErrorBoxText(message));
    forms_.push_back(box.get());
    try {
        box->Execute();
    } catch (...) {
        ForgetForm(box.get());
        throw;
    }
    ForgetForm(box.get());
}

void TApplication::ForgetForm(TForm* form) {
    // The innermost error box is the last one listed: found at once.
    if (auto it = std::find(forms_.rbegin(), forms_.rend(), form); it != forms_.rend()) forms_.erase(std::next(it).base());
    if (form->handle_) by_handle_.erase(form->handle_);
    UpdatePresence();
}
