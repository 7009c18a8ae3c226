// Modal waits: TForm::ShowModal and the standard error box share one loop
// and one cleanup.
#include <memory>

#include "platform/core/core_key.h"
#include "platform/core/form_roster.h"
#include "platform/core/internal.h"

namespace trez {

// How a wait treats the quit message: the class library's own dialogs end
// as cancelled once the application is terminated; the system's message box
// takes the quit message, ends, and posts it again for the loop outside.
enum class QuitRule { Terminate, PassOutward };

// Holds a form modal for as long as it lives: the other visible windows are
// disabled and the form counts as modal. Undone in the destructor, so a
// handler's exception that unwinds the wait leaves no window disabled.
class ModalScope {
public:
    explicit ModalScope(TForm& form) : form_(form) {
        form_.SetModal(true, CoreKey{});
        // A copy, in the order of the list: disabling changes the roster.
        for (TForm* f : Application->Roster(CoreKey{}).TakingInput())
            if (f != &form_) {
                f->SetEnabled(false);
                disabled_.push_back(f);
            }
    }
    ~ModalScope() {
        // Hidden before the others are enabled again: no input reaches a
        // window that still lies under a box on the screen. The modal mark
        // goes with the hiding, so a close request that arrives later
        // hides the form instead of answering a wait that has ended.
        try {
            form_.Hide();
        } catch (...) {
            // The window system may be gone while unwinding; the rest must still run.
        }
        form_.SetModal(false, CoreKey{});
        for (TForm* f : disabled_) {
            try {
                f->SetEnabled(true);
            } catch (...) {
            }
        }
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    TForm& form_;
    std::vector<TForm*> disabled_;
};

}  // namespace trez

using trez::CoreKey;
using trez::ModalScope;
using trez::QuitRule;


void TApplication::ModalLoop(TForm& form, QuitRule quit, const CoreKey&) {
    do {
        MSG m;
        if (!TakePosted(m) && !TakePaint(m)) {
            WaitForInput();
        } else if (m.message == WM_QUIT && quit == QuitRule::PassOutward) {
            PostQuitMessage(static_cast<int>(m.wParam));
            form.ModalResult = mrCancel;
        } else {
            Handle(m);
        }
        if (quit == QuitRule::Terminate && Terminated) form.ModalResult = mrCancel;
    } while (form.ModalResult == mrNone);
}

TModalResult TForm::ShowModal() {
    if (visible_ || modal_) throw EInvalidOperation(SCannotShowModal);
    ModalScope scope(*this);
    Show();
    if (OnActivate) {
        try {
            OnActivate(this);
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
    // Reset after OnActivate, not before: a result set while OnActivate
    // ran (the About box's "Da !" pressed during its roll-down) is wiped
    // out, and the form stays open.
    ModalResult = mrNone;
    Application->ModalLoop(*this, QuitRule::Terminate, CoreKey{});
    return ModalResult;
}

void TApplication::ShowException(const std::string& message) {
    std::unique_ptr<TForm> box = trez::MakeErrorBox(trez::ErrorBoxText(message));
    roster_->Add(box.get(), box->State(CoreKey{}));
    // Taken out of the list however the wait ends; declared first, so it
    // runs after the modal scope has hidden the box.
    struct Forget {
        TApplication& app;
        TForm* form;
        ~Forget() {
            app.roster_->Remove(form);
            try {
                app.UpdatePresence(CoreKey{});
            } catch (...) {
            }
        }
    } forget{*this, box.get()};
    ModalScope scope(*box);
    box->Show();
    box->ModalResult = mrNone;
    ModalLoop(*box, QuitRule::PassOutward, CoreKey{});
}
