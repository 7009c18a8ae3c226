/*
 * Runs a form through its life: builds it from a layout, gives it a backend window on first need,
 * routes messages to it and paints it into a canvas. Loading fills order_, the flat component list
 * that painting, hit testing, focus and name lookup then walk. Messages enter through
 * DispatchGuarded, go to a handler in messages_ or else to DefaultHandler, and may end in a button
 * click or a close. Most changes only set dirty_, which PresentIfDirty later turns into one paint.
 * Position is stored for the outer frame but size for the client area, so frame metrics come in at
 * each conversion.
 */
#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/props.h"
#include "platform/core/resources.h"
#include "platform/core/vcl.h"

using namespace trez;

const char* const SCannotShowModal = "Ne peut rendre modale une fen\xEAtre visible";
// The literal is split because a hex escape takes in every hex digit that follows: unbroken, \xE9
// would swallow the next "a".
const char* const SWindowCreate = "Erreur lors de la cr\xE9" "ation de la fen\xEAtre";

namespace {
// Starts above zero because 0 in handle_ means that no window exists yet.
HWND g_next_handle = 0x00020010;

// What a disabled form ignores. WM_CLOSE counts as input, so a form disabled beneath a modal one
// cannot be closed by message, while paint and move messages still reach it.
bool IsInputMessage(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
           m == WM_CLOSE;
}
}  // namespace

TForm::TForm() = default;

TForm::~TForm() {
    if (handle_) {
        // An exception leaving a destructor would end the program, so a backend failure is
        // swallowed here.
        try {
            CurrentBackend().DestroyWindow(handle_);
        } catch (...) {
        }
    }
}

// Only bsNone and bsDialog have frames of their own; the other styles share the sizeable frame and
// its metrics.
FrameKind TForm::Frame() const {
    switch (BorderStyle) {
        case bsNone: return FrameKind::None;
        case bsDialog: return FrameKind::Dialog;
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
void TForm::SetLeft(int v) { left_ = v; UpdateBounds(); }
void TForm::SetTop(int v) { top_ = v; UpdateBounds(); }
void TForm::SetWidth(int v) {
    auto m = MetricsFor(Frame());
    // The inner max turns a negative width into 0 before the subtraction, the outer one covers a
    // width smaller than the frame. With borders of 4 on each side, 100 gives 92 and 5 gives 0.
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

// The backend is given the client rectangle, not the outer one. Without a window the values are
// just kept, and Handle passes them on when it creates one.
void TForm::UpdateBounds() {
    dirty_ = true;
    if (handle_) CurrentBackend().SetBounds(handle_, ClientRectOnScreen());
}

void TForm::SetCaption(const std::string& text) {
    Caption = text;
    if (handle_) CurrentBackend().SetCaption(handle_, Caption);
}

void TForm::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A disabled form no longer receives the release of a mouse button or key, so a press under
    // way must be dropped now or the button would stay down.
    if (!enabled) ReleaseButtons();
    if (handle_) CurrentBackend().SetEnabled(handle_, enabled);
    dirty_ = true;
}

// Creates the window on first use and returns the same handle afterwards. Frame, stay-on-top and
// caption are read at that moment.
HWND TForm::Handle() {
    if (handle_ == 0) {
        HWND h = g_next_handle;
        WindowParams p;
        p.frame = Frame();
        p.stay_on_top = FormStyle == fsStayOnTop;
        p.caption = Caption;
        try {
            CurrentBackend().CreateWindow(h, p, ClientRectOnScreen());
        } catch (const std::exception&) {
            throw EOutOfResources(SWindowCreate);
        }
        // Number and handle_ change only after creation succeeded, so a failed call leaves the
        // form without a window and can be repeated.
        g_next_handle += 4;
        handle_ = h;
        // SetEnabled tells the backend nothing while there is no window, so an earlier disabling
        // is passed on here.
        if (!enabled_) CurrentBackend().SetEnabled(handle_, false);
    }
    return handle_;
}

void TForm::SetVisible(bool v) {
    if (v == visible_) return;
    if (v) {
        Handle();
        // Centring is for the first showing only; later ones keep the place the form was moved to.
        // The max keeps an oversized form on screen: 1000 wide on a screen of 800 would otherwise
        // start at -100.
        if (!shown_once_ && Position == poScreenCenter) {
            left_ = std::max(0, (CurrentBackend().ScreenWidth() - Width()) / 2);
            top_ = std::max(0, (CurrentBackend().ScreenHeight() - Height()) / 2);
        }
        shown_once_ = true;
        CurrentBackend().SetBounds(handle_, ClientRectOnScreen());
        visible_ = true;
        dirty_ = true;
        // Contents go to the backend before the window is made visible, so it does not first
        // appear unpainted.
        CurrentBackend().Present(handle_, PaintClient());
        dirty_ = false;
        CurrentBackend().SetVisible(handle_, true);
    } else {
        visible_ = false;
        ReleaseButtons();
        if (handle_) CurrentBackend().SetVisible(handle_, false);
    }
    if (Application) Application->UpdatePresence();
}

// Abandons any press without a click, whether it came from the mouse or the space key.
void TForm::ReleaseButtons() {
    capture_ = nullptr;
    for (auto* c : order_)
        if (auto* b = dynamic_cast<TButton*>(c)) b->pressed = b->key_down = false;
}

// Returns just the forms this call disabled. One that was already disabled, say by an outer modal
// form, is left out and so stays disabled afterwards, which lets modal forms nest.
std::vector<TForm*> TForm::DisableOtherWindows() {
    std::vector<TForm*> disabled;
    for (TForm* f : Application->Forms())
        if (f != this && f->visible_ && f->enabled_) {
            f->SetEnabled(false);
            disabled.push_back(f);
        }
    return disabled;
}

// Expects the list from DisableOtherWindows, with every form in it still alive.
void TForm::EnableWindows(const std::vector<TForm*>& windows) {
    for (TForm* f : windows) f->SetEnabled(true);
}

void TForm::Show() { SetVisible(true); }
void TForm::Hide() { SetVisible(false); }

// Runs its own message loop until ModalResult is set, by a handler or by Close. The form must be
// hidden on entry and is hidden again on return.
TModalResult TForm::ShowModal() {
    if (visible_ || modal_) throw EInvalidOperation(SCannotShowModal);
    modal_ = true;
    std::vector<TForm*> disabled = DisableOtherWindows();
    // Shared by the normal and the throwing way out, so both hide the form and enable the same
    // windows.
    auto finish = [&] {
        Hide();
        modal_ = false;
        EnableWindows(disabled);
    };
    try {
        Show();
        if (OnActivate) {
            try {
                OnActivate(this);
            } catch (const std::exception& e) {
                Application->HandleException(e);
            }
        }
        // Reset after OnActivate, so a result set in that handler does not end the loop.
        ModalResult = mrNone;
        do {
            Application->HandleMessage();
            // Termination overrides any other result, so nested modal loops end one after another.
            if (Application->Terminated) ModalResult = mrCancel;
        } while (ModalResult == mrNone);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return ModalResult;
}

// A modal form only gets its result here; ShowModal does the hiding once its loop sees it.
// Otherwise closing the main form ends the application, and any other form is hidden but not
// destroyed.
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

// No focus is stored: keys go to the focusable button with the lowest TabOrder, and on a tie to
// the one listed first.
TButton* TForm::FocusedButton() const {
    TButton* best = nullptr;
    for (auto* c : order_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->CanFocus() && (!best || b->TabOrder < best->TabOrder)) best = b;
    return best;
}

Canvas TForm::PaintClient() {
    // Every label's size first: a label may lie over another.
    for (auto* c : order_)
        if (auto* label = dynamic_cast<TLabel*>(c)) label->ResolvePendingSize();
    Canvas canvas(client_w_, client_h_, ColorToPixel(Color));
    Rect clip = canvas.Bounds();
    // Graphic controls lie beneath windowed ones, whatever the layout order.
    for (auto* c : order_)
        if (auto* ctl = dynamic_cast<TControl*>(c); ctl && ctl->Visible && !dynamic_cast<TButton*>(c))
            ctl->Paint(canvas, clip);
    // Within each pass order_ decides, so a later control covers an earlier one.
    for (auto* c : order_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Visible) b->Paint(canvas, clip);
    return canvas;
}

void TForm::PresentIfDirty() {
    if (!visible_ || !handle_ || !dirty_) return;
    // Cleared before painting, so a change made while painting marks the form for another round.
    dirty_ = false;
    CurrentBackend().Present(handle_, PaintClient());
}

// A handler in messages_ replaces the default treatment; DefaultHandler is not run after it.
void TForm::WndProc(TMessage& m) {
    if (auto it = messages_.find(m.Msg); it != messages_.end()) {
        it->second(m);
        return;
    }
    DefaultHandler(m);
}

// An exception from a handler or a click is reported here instead of breaking the message loop
// that called.
void TForm::DispatchGuarded(const MSG& msg) {
    if (!enabled_ && IsInputMessage(msg.message)) return;
    TMessage m{msg.message, msg.wParam, msg.lParam, 0};
    try {
        WndProc(m);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TForm::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
        case WM_CLOSE: Close(); break;
        case WM_PAINT: dirty_ = true; break;
        case WM_MOVE: {
            // The user dragged the window; later showings open where it was left.
            auto fm = MetricsFor(Frame());
            // The message gives the client area's origin, while left_ and top_ hold the frame's
            // corner: with a left border of 4, x = 104 gives 100.
            left_ = LParamX(m.LParam) - fm.left;
            top_ = LParamY(m.LParam) - fm.top;
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: MouseMessage(m); break;
        case WM_KEYDOWN:
        case WM_KEYUP: KeyMessage(m); break;
        default: break;
    }
}

// A press captures the button under the pointer, moves show it down only while the pointer is over
// it, and a release clicks only there. Dragging off before letting go therefore cancels the click.
void TForm::MouseMessage(TMessage& m) {
    if (!visible_) return;
    int x = LParamX(m.LParam), y = LParamY(m.LParam);
    bool inside_client = x >= 0 && y >= 0 && x < client_w_ && y < client_h_;
    // Windows sends a double click in place of the second button-down, so it must press too or
    // every other fast click would be lost.
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
        if (!inside_client) return;
        for (auto* c : order_) {
            auto* b = dynamic_cast<TButton*>(c);
            if (b && b->CanFocus() && b->BoundsRect().Contains(x, y)) {
                capture_ = b;
                b->pressed = true;
                dirty_ = true;
                return;
            }
        }
        return;
    }
    if (!capture_) return;
    TButton* b = capture_;
    bool over = inside_client && b->BoundsRect().Contains(x, y);
    if (m.Msg == WM_MOUSEMOVE) {
        if (b->pressed != over) dirty_ = true;
        b->pressed = over;
        return;
    }
    // Capture and pressed state are settled before Click, because its handler may run a modal loop
    // that dispatches further messages to this form.
    capture_ = nullptr;
    b->pressed = false;
    dirty_ = true;
    if (over) b->Click();
}

void TForm::KeyMessage(TMessage& m) {
    if (!visible_) return;
    TButton* b = FocusedButton();
    if (!b) return;
    if (m.Msg == WM_KEYDOWN && m.WParam == VK_SPACE) {
        b->key_down = b->pressed = true;
        dirty_ = true;
    } else if (m.Msg == WM_KEYUP && m.WParam == VK_SPACE && b->key_down) {
        // Space clicks on release, and only if this button saw the key go down; after
        // ReleaseButtons a stray key-up does nothing. Return clicks at once on key-down.
        b->key_down = b->pressed = false;
        dirty_ = true;
        b->Click();
    } else if (m.Msg == WM_KEYDOWN && m.WParam == VK_RETURN) {
        b->Click();
    }
}

// ---- layout loading ----

void TForm::LoadLayout() {
    // Kept in a member because every layout error raised further down names it.
    layout_source_ = LayoutName();
    auto bytes = FindResource(layout_source_);
    LayoutObject root = ParseLayout(layout_source_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (root.class_name != ClassName())
        ThrowLayoutError(layout_source_, root.line, "classe " + root.class_name + " au lieu de " + ClassName());
    // Must be set before the children are created, since a child may not bear the form's own name.
    Name = root.name;
    ApplyProperties(this, root);
    CreateComponents(root, nullptr);
    // Runs once all components exist and have their properties.
    for (auto* c : order_) c->Loaded();
    dirty_ = true;
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    try {
        OnCreate(this);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

// Finds a handler by the identifier in the layout, so events_ must be filled before LoadLayout
// runs.
TNotifyEvent TForm::EventByName(const LayoutProperty& p) const {
    if (p.value.kind != LayoutValue::Kind::Identifier)
        ThrowLayoutError(layout_source_, p.line, "valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
    auto it = events_.find(p.value.text);
    if (it == events_.end())
        ThrowLayoutError(layout_source_, p.line, "gestionnaire inconnu " + p.value.text + " pour la propri\xE9t\xE9 " + p.name);
    return it->second;
}

// Applies properties in file order. An unknown one is an error, and a PropertyError gains the line
// and object name it lacks.
void TForm::ApplyProperties(TComponent* c, const LayoutObject& obj) {
    for (const auto& p : obj.properties) {
        bool known = false;
        try {
            // Names beginning with "On" are taken as events and are not offered to SetProperty.
            if (p.name.rfind("On", 0) == 0) {
                TNotifyEvent* slot = nullptr;
                if (c == this && p.name == "OnCreate") slot = &OnCreate;
                else if (c == this && p.name == "OnActivate") slot = &OnActivate;
                else if (auto* b = dynamic_cast<TButton*>(c); b && p.name == "OnClick") slot = &b->OnClick;
                else if (auto* mi = dynamic_cast<TMenuItem*>(c); mi && p.name == "OnClick") slot = &mi->OnClick;
                if (slot) {
                    *slot = EventByName(p);
                    known = true;
                }
            } else {
                known = c->SetProperty(p);
            }
        } catch (const PropertyError& e) {
            ThrowLayoutError(layout_source_, p.line, std::string(e.what()) + " (" + obj.name + ")");
        }
        if (!known) ThrowLayoutError(layout_source_, p.line, "propri\xE9t\xE9 inconnue " + obj.name + "." + p.name);
    }
}

// Creates children in file order and calls itself for a popup menu's items; with parent_menu set,
// only TMenuItem is accepted.
void TForm::CreateComponents(const LayoutObject& obj, TComponent* parent_menu) {
    for (const auto& child : obj.children) {
        std::unique_ptr<TComponent> c;
        const std::string& cls = child.class_name;
        if (parent_menu) {
            if (cls == "TMenuItem") c = std::make_unique<TMenuItem>();
        } else if (cls == "TLabel") c = std::make_unique<TLabel>();
        else if (cls == "TButton") c = std::make_unique<TButton>();
        else if (cls == "TImage") c = std::make_unique<TImage>();
        else if (cls == "TPopupMenu") c = std::make_unique<TPopupMenu>();
        if (!c) ThrowLayoutError(layout_source_, child.line, "classe inconnue " + cls + " pour " + child.name);
        // order_ is flat, so names are unique across the whole form, menu items included.
        if (FindComponent(child.name) || child.name == Name)
            ThrowLayoutError(layout_source_, child.line, "nom en double " + child.name);
        auto field = fields_.find(child.name);
        if (field == fields_.end())
            ThrowLayoutError(layout_source_, child.line, "composant non d\xE9" "clar\xE9 " + child.name);
        c->Name = child.name;
        c->Form = this;
        TComponent* raw = c.get();
        if (!field->second(raw))
            ThrowLayoutError(layout_source_, child.line, "type incorrect pour " + child.name);
        // owned_ keeps the object alive while order_ and the form's field hold plain pointers,
        // which stay valid when owned_ grows.
        owned_.push_back(std::move(c));
        order_.push_back(raw);
        ApplyProperties(raw, child);
        if (auto* menu = dynamic_cast<TPopupMenu*>(raw)) {
            CreateComponents(child, menu);
            for (const auto& item : child.children)
                if (auto* mi = dynamic_cast<TMenuItem*>(FindComponent(item.name))) menu->Items.push_back(mi);
        } else if (!child.children.empty()) {
            ThrowLayoutError(layout_source_, child.children.front().line, child.name + " ne peut contenir d'objets");
        }
    }
}

// Returns false for an unknown name and throws PropertyError for a bad value. Width and Height
// subtract the frame known so far, so a layout must give BorderStyle before them.
bool TForm::SetProperty(const LayoutProperty& p) {
    if (p.name == "Left") left_ = IntValue(p);
    else if (p.name == "Top") top_ = IntValue(p);
    else if (p.name == "Width") SetWidth(IntValue(p));
    else if (p.name == "Height") SetHeight(IntValue(p));
    else if (p.name == "ClientWidth") SetClientWidth(IntValue(p));
    else if (p.name == "ClientHeight") SetClientHeight(IntValue(p));
    else if (p.name == "Caption") Caption = StringValue(p);
    else if (p.name == "Color") Color = ColorValue(p);
    else if (SetFontProperty(Font, p)) {
    } else if (p.name == "BorderIcons") {
        for (const auto& s : SetValue(p))
            if (s != "biSystemMenu" && s != "biMinimize" && s != "biMaximize" && s != "biHelp")
                throw PropertyError("valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
        BorderIcons = SetValue(p);
    } else if (p.name == "BorderStyle") {
        static const std::map<std::string, TFormBorderStyle> styles{{"bsNone", bsNone},         {"bsSingle", bsSingle},
                                                                    {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog},
                                                                    {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
        auto it = styles.find(IdentValue(p));
        if (it == styles.end()) throw PropertyError("valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
        BorderStyle = it->second;
    } else if (p.name == "FormStyle") {
        const std::string& v = IdentValue(p);
        if (v == "fsNormal") FormStyle = fsNormal;
        else if (v == "fsStayOnTop") FormStyle = fsStayOnTop;
        else throw PropertyError("valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
    } else if (p.name == "Position") {
        const std::string& v = IdentValue(p);
        if (v == "poDesigned") Position = poDesigned;
        else if (v == "poScreenCenter") Position = poScreenCenter;
        else if (v == "poDefault") Position = poDefault;
        else throw PropertyError("valeur incorrecte pour la propri\xE9t\xE9 " + p.name);
    } else if (p.name == "PixelsPerInch") PixelsPerInch = IntValue(p);
    else if (p.name == "TextHeight") TextHeight = IntValue(p);
    else if (p.name == "Icon") {
        auto icon = std::make_unique<TIcon>();
        icon->name = StringValue(p);
        try {
            // Any decoding failure becomes a PropertyError, so it is reported with its place in
            // the layout; the old Icon stays until decoding has succeeded.
            icon->image = DecodeIco(FindResource(icon->name));
        } catch (const std::exception& e) {
            throw PropertyError(std::string("ic\xF4ne ") + icon->name + " illisible : " + e.what());
        }
        Icon = std::move(icon);
    } else return false;
    return true;
}
