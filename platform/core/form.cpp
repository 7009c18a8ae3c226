// A form's window: geometry, visibility, enabling and closing.
#include <algorithm>

#include "platform/core/core_key.h"
#include "platform/core/form_roster.h"
#include "platform/core/accessible_internal.h"
#include "platform/core/internal.h"

using namespace trez;

// Keeps a form's geometry and state, and carries changes to the backend's window, the
// application's roster and the accessible tree. The size is stored as the client area; outer sizes
// are derived from the frame's metrics. Handle() creates the window on first need, so setters
// called earlier just store their values. left_ and top_ hold the place asked for, while
// placed_dx_ and placed_dy_ hold how far from it the window system put the window.
const char* const SCannotShowModal = "Ne peut rendre modale une fen\xEAtre visible";
const char* const SWindowCreate = "Erreur lors de la cr\xE9" "ation de la fen\xEAtre";

namespace {
// Shared by all forms and raised by 4 per created window: 0x00020010, then 0x00020014.
HWND g_next_handle = 0x00020010;
}  // namespace

TForm::TForm() = default;

TForm::~TForm() {
    if (handle_) {
        // An exception leaving a destructor would end the program, so failures are swallowed here.
        try {
            AccessibleFormDestroyed(handle_);
            CurrentBackend().DestroyWindow(handle_);
        } catch (...) {
        }
    }
}

FrameKind TForm::Frame() const {
    switch (BorderStyle) {
        case bsNone: return FrameKind::Borderless;
        case bsDialog: return FrameKind::Dialog;
        // The remaining styles, bsSingle and the tool windows included, share the sizeable frame
        // and its metrics.
        default: return FrameKind::Sizeable;
    }
}

int TForm::Width() const {
    auto m = MetricsFor(Frame());
    return client_w_ + m.left + m.right;
}
int TForm::Height() const {
    auto m = MetricsFor(Frame());
    return client_h_ + m.top + m.bottom;
}
void TForm::SetLeft(int v) {
    left_ = v;
    // An explicit move replaces the system's placement, so the old offset no longer applies.
    placed_dx_ = placed_dy_ = 0;
    UpdateBounds();
}
void TForm::SetTop(int v) {
    top_ = v;
    placed_dx_ = placed_dy_ = 0;
    UpdateBounds();
}
void TForm::SetWidth(int v) {
    auto m = MetricsFor(Frame());
    // v is the outer width. With borders of 3 on each side, 200 gives a client width of 194, and 4
    // gives 0 rather than -2.
    client_w_ = std::max(0, std::max(0, v) - m.left - m.right);
    UpdateBounds();
}
void TForm::SetHeight(int v) {
    auto m = MetricsFor(Frame());
    client_h_ = std::max(0, std::max(0, v) - m.top - m.bottom);
    UpdateBounds();
}
void TForm::SetClientWidth(int v) { client_w_ = std::max(0, v); UpdateBounds(); }
void TForm::SetClientHeight(int v) { client_h_ = std::max(0, v); UpdateBounds(); }

Rect TForm::ClientRectOnScreen() const {
    auto m = MetricsFor(Frame());
    return {left_ + m.left, top_ + m.top, left_ + m.left + client_w_, top_ + m.top + client_h_};
}

Rect TForm::ShownClientRect() const {
    Rect r = ClientRectOnScreen();
    return {r.left + placed_dx_, r.top + placed_dy_, r.right + placed_dx_, r.bottom + placed_dy_};
}

void TForm::UpdateBounds() {
    SetDirty(true);
    if (handle_) CurrentBackend().SetBounds(handle_, ClientRectOnScreen());
    AccessibleFormChanged(*this);
}

void TForm::SetCaption(const std::string& text) {
    Caption = text;
    if (handle_) CurrentBackend().SetCaption(handle_, Caption);
    AccessibleFormChanged(*this);
}

void TForm::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
    // DispatchGuarded drops input for a disabled form, so a button held down now would never see
    // its release.
    if (!enabled) ReleaseButtons();
    if (handle_) CurrentBackend().SetEnabled(handle_, enabled);
    SetDirty(true);
    AccessibleFormChanged(*this);
}

FormState TForm::State(const CoreKey&) const { return FormState{handle_, visible_, enabled_, dirty_}; }

void TForm::Changed() {
    if (Application) Application->Roster(CoreKey{}).Update(this, State(CoreKey{}));
}

HWND TForm::Handle() {
    if (handle_ == 0) {
        // The counter and handle_ change only once CreateWindow has succeeded; after a failure the
        // form still has no window and a later call can retry.
        HWND h = g_next_handle;
        WindowParams p;
        p.frame = Frame();
        p.stay_on_top = FormStyle == fsStayOnTop;
        p.close_box = Frame() != FrameKind::Borderless && BorderIcons.contains(biSystemMenu);
        p.caption = Caption;
        try {
            CurrentBackend().CreateWindow(h, p, ClientRectOnScreen());
        } catch (const std::exception&) {
            throw EOutOfResources(SWindowCreate);
        }
        g_next_handle += 4;
        handle_ = h;
        Changed();
        // SetEnabled had no window to tell if the form was disabled earlier, so the state is
        // passed on now.
        if (!enabled_) CurrentBackend().SetEnabled(handle_, false);
    }
    return handle_;
}

void TForm::SetVisible(bool v) {
    if (v == visible_) return;
    if (v) {
        // The desktop's resolution may have changed since the last showing.
        const bool rescaled = ScaleToScreen();
        Handle();
        // Later showings without a rescale skip this, so a form the user dragged reopens where it
        // was left.
        if ((!shown_once_ || rescaled) && Position == poScreenCenter) {
            // On the primary monitor, as a whole: a box larger than the
            // monitor keeps its top-left corner on it.
            const Rect m = CurrentBackend().PrimaryMonitor();
            // On a monitor from 0 to 800, a form 300 wide starts at 250; one 900 wide would start
            // at -50 and is held at 0.
            left_ = std::max(m.left, m.left + (m.Width() - Width()) / 2);
            top_ = std::max(m.top, m.top + (m.Height() - Height()) / 2);
        }
        shown_once_ = true;
        placed_dx_ = placed_dy_ = 0;  // the window system places each showing anew
        CurrentBackend().SetBounds(handle_, ClientRectOnScreen());
        visible_ = true;
        dirty_ = true;
        Changed();
        // The picture is handed over before the window is made visible, so that it appears with
        // its contents.
        CurrentBackend().Present(handle_, PaintClient());
        SetDirty(false);
        CurrentBackend().SetVisible(handle_, true);
    } else {
        visible_ = false;
        Changed();
        ReleaseButtons();
        if (handle_) CurrentBackend().SetVisible(handle_, false);
    }
    AccessibleFormChanged(*this);
    if (Application) Application->UpdatePresence(CoreKey{});
}

void TForm::Show() { SetVisible(true); }
void TForm::Hide() { SetVisible(false); }

void TForm::Close() {
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    // No form of ours refuses to close, and the close action stays caHide.
    if (Application && Application->MainForm == this)
        Application->Terminate();
    else
        Hide();
}

TComponent* TForm::FindComponent(const std::string& name) const {
    for (auto* c : order_)
        if (c->Name == name) return c;
    return nullptr;
}

TButton* TForm::FocusedButton() const {
    TButton* best = nullptr;
    // Focus is worked out on each call, not stored. The lowest TabOrder wins and a tie goes to the
    // earlier component: with orders 2, 0, 0 the second button is chosen.
    for (auto* c : order_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->CanFocus() && (!best || b->TabOrder < best->TabOrder)) best = b;
    return best;
}

