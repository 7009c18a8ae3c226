// Our class library: the application object, forms and the few components
// the program uses, with the behaviour of the original platform.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/canvas.h"
#include "platform/core/font.h"
#include "platform/core/image.h"
#include "platform/core/layout.h"
#include "platform/core/wintypes.h"

// An error raised by the platform. The message is Windows-1252 text.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// The platform's own texts.
extern const char* const SCannotShowModal;
extern const char* const SWindowCreate;

class TForm;
class TApplication;
namespace trez {
enum class FrameKind;
enum class QuitRule;
struct DesignGeometry;
struct FormState;
class FormRoster;
// Opens the entries the class library's own parts call one another by
// ("core only" below); only the core can make one (core_key.h).
class CoreKey;
}  // namespace trez

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TFontCharset { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1 };

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;
    std::vector<std::string> Style;
};

class TComponent : public TObject {
public:
    std::string Name;
    TForm* Form = nullptr;  // the form whose layout made it

    virtual const char* ClassName() const = 0;
    // Applies one layout property; false if the class has no such property.
    virtual bool SetProperty(const trez::LayoutProperty& p);
    // After the whole layout has been read.
    virtual void Loaded() {}
};

class TControl : public TComponent {
public:
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    bool ParentFont = true;
    TFont Font;

    bool SetProperty(const trez::LayoutProperty& p) override;
    trez::Rect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
    const TFont& EffectiveFont() const;
    std::shared_ptr<const trez::Font> FontObject() const;
    virtual void Paint(trez::Canvas& canvas, const trez::Rect& clip) = 0;
    virtual bool CanFocus() const { return false; }
    void Invalidate();
};

class TLabel : public TControl {
public:
    const char* ClassName() const override { return "TLabel"; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    bool AutoSize = true;
    bool WordWrap = false;
    bool Transparent = false;

    bool SetProperty(const trez::LayoutProperty& p) override;
    // The size from the layout's text waits until the label is first painted:
    // fonts are only needed to paint, and start-up then opens none.
    void Loaded() override { size_pending_ = AutoSize; }
    void Paint(trez::Canvas& canvas, const trez::Rect& clip) override;
    void AdjustBounds();
    void ResolvePendingSize() {
        if (size_pending_) AdjustBounds();
    }

private:
    std::string caption_;
    bool size_pending_ = false;
};

class TButton : public TControl {
public:
    const char* ClassName() const override { return "TButton"; }
    std::string Caption;
    int TabOrder = 0;
    TModalResult ModalResult = mrNone;
    bool Default = false;
    bool Cancel = false;
    TNotifyEvent OnClick;

    bool SetProperty(const trez::LayoutProperty& p) override;
    void Paint(trez::Canvas& canvas, const trez::Rect& clip) override;
    bool CanFocus() const override { return Visible; }
    // What a completed click does.
    void Click();

    // Drawn sunken while the mouse holds it or space is down on it; the
    // form routes the mouse and keys here.
    bool Pressed() const { return pressed_; }
    void SetPressed(bool pressed) { pressed_ = pressed; }
    void SpaceDown() { key_down_ = pressed_ = true; }
    // True if space went down on this button: the release clicks it.
    bool SpaceUp();
    void Release() { pressed_ = key_down_ = false; }

private:
    bool pressed_ = false;
    bool key_down_ = false;
};

class TImage : public TControl {
public:
    const char* ClassName() const override { return "TImage"; }
    // Decoded when first drawn or asked for: a dialog never shown holds no pixels.
    const trez::Image& Picture() const;
    void SetPicture(trez::Image picture);
    std::string PictureName;
    bool Stretch = false, Center = false, AutoSize = false, Transparent = false;

    bool SetProperty(const trez::LayoutProperty& p) override;
    void Paint(trez::Canvas& canvas, const trez::Rect& clip) override;

private:
    mutable trez::Image picture_;
    mutable std::span<const std::uint8_t> file_;  // checked when loaded; empty once decoded
};

class TMenuItem : public TComponent {
public:
    const char* ClassName() const override { return "TMenuItem"; }
    std::string Caption;
    TNotifyEvent OnClick;
    bool SetProperty(const trez::LayoutProperty& p) override;
};

class TPopupMenu : public TComponent {
public:
    const char* ClassName() const override { return "TPopupMenu"; }
    int Left = 0, Top = 0;  // designer position only
    std::vector<TMenuItem*> Items;
    bool SetProperty(const trez::LayoutProperty& p) override;
};

// A window's icon; the handle is made on first request.
class TIcon {
public:
    trez::Image image;
    std::string name;
    HICON Handle();
    bool Empty() const { return image.Empty(); }
    ~TIcon();

private:
    HICON handle_ = 0;
};

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = std::set<TBorderIcon>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };

class TForm : public TComponent {
public:
    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const char* ClassName() const override = 0;
    // The embedded layout this class loads, e.g. "Unit88.layout".
    virtual const char* LayoutName() const = 0;

    // Layout-backed state.
    std::string Caption;
    TColor Color = clBtnFace;
    TFont Font;
    TFormBorderStyle BorderStyle = bsSizeable;
    TBorderIcons BorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle FormStyle = fsNormal;
    TPosition Position = poDesigned;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    std::unique_ptr<TIcon> Icon = std::make_unique<TIcon>();
    TNotifyEvent OnCreate, OnActivate;
    TModalResult ModalResult = mrNone;

    // A length of the layout in this form's pixels: the platform scales a
    // form to the screen's resolution, and what the program sizes by hand
    // scales with it.
    int ScaleValue(int v) const;

    // Geometry: Left/Top/Width/Height are the outer window; the client area
    // sits inside the frame the border style gives.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const;
    int Height() const;
    int ClientWidth() const { return client_w_; }
    int ClientHeight() const { return client_h_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);  // a negative height counts as 0
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    void SetCaption(const std::string& text);
    trez::Rect ClientRectOnScreen() const;
    // Where the client area really is: the place above, moved by wherever
    // the window system put the window this showing.
    trez::Rect ShownClientRect() const;

    bool Visible() const { return visible_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsModal() const { return modal_; }

    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }

    void Show();
    void Hide();
    TModalResult ShowModal();
    void Close();
    void Invalidate();

    const std::vector<TComponent*>& Components() const { return order_; }
    TComponent* FindComponent(const std::string& name) const;
    TButton* FocusedButton() const;

    // Messages for this window. Bound handlers first, then the defaults.
    void WndProc(TMessage& m);
    bool SetProperty(const trez::LayoutProperty& p) override;

    // Core only. Layout loading and the creation event (CreateForm), a
    // message from the loops, what the roster keeps of the form, the client
    // area as it looks now, the modal mark (the modal wait).
    void LoadLayout(const trez::CoreKey&) { LoadLayout(); }
    void DoCreate(const trez::CoreKey&) { DoCreate(); }
    void DispatchGuarded(const MSG& msg, const trez::CoreKey&);
    trez::FormState State(const trez::CoreKey&) const;
    trez::Canvas PaintClient(const trez::CoreKey&) { return PaintClient(); }
    void SetModal(bool modal, const trez::CoreKey&) { modal_ = modal; }

protected:
    // Tables the class declares: its components, its events, its messages.
    template <class T>
    void BindField(const std::string& name, T*& field) {
        fields_[name] = [&field](TComponent* c) {
            auto* t = dynamic_cast<T*>(c);
            if (t) field = t;
            return t != nullptr;
        };
    }
    void BindEvent(const std::string& name, TNotifyEvent handler) { events_[name] = std::move(handler); }
    void BindMessage(UINT msg, std::function<void(TMessage&)> handler) { messages_[msg] = std::move(handler); }
    // For windows built in code rather than from a layout.
    template <class T>
    T* AddComponent(const std::string& name) {
        auto c = std::make_unique<T>();
        c->Name = name;
        c->Form = this;
        T* raw = c.get();
        order_.push_back(raw);
        owned_.push_back(std::move(c));
        return raw;
    }
    void DefaultHandler(TMessage& m);

private:
    void LoadLayout();
    void DoCreate();
    trez::Canvas PaintClient();
    void Paint();
    void CreateComponents(const trez::LayoutObject& obj, TComponent* parent_menu);
    void ApplyProperties(TComponent* c, const trez::LayoutObject& obj);
    TNotifyEvent EventByName(const trez::LayoutProperty& p) const;
    void SetVisible(bool v);
    void SetDirty(bool dirty);
    // Tells the application's roster after visible_, enabled_, dirty_ or
    // handle_ changed, as one record; the loops ask the roster, not the
    // forms.
    void Changed();
    void ReleaseButtons();
    void MouseMessage(TMessage& m);
    void KeyMessage(TMessage& m);
    void UpdateBounds();
    trez::FrameKind Frame() const;
    // Scales from the layout's resolution to the screen's, when they differ
    // from what the form is scaled for now; true if anything changed.
    bool ScaleToScreen();

    std::map<std::string, std::function<bool(TComponent*)>> fields_;
    std::map<std::string, TNotifyEvent> events_;
    std::map<UINT, std::function<void(TMessage&)>> messages_;
    std::vector<std::unique_ptr<TComponent>> owned_;
    std::vector<TComponent*> order_;
    std::string layout_source_;

    HWND handle_ = 0;
    int left_ = 0, top_ = 0, client_w_ = 0, client_h_ = 0;
    // Two layers: left_ and top_ are the program's place (what a showing
    // asks for, what a drag changes); placed_ is what the window system's
    // own placement added this showing, which only readers follow.
    int placed_dx_ = 0, placed_dy_ = 0;
    bool visible_ = false, enabled_ = true, modal_ = false;
    bool shown_once_ = false, dirty_ = true;
    TButton* capture_ = nullptr;
    // The layout's own sizes and the ratio applied to them.
    std::unique_ptr<trez::DesignGeometry> design_;
    int scale_num_ = 1, scale_den_ = 1;
};

class TApplication : public TComponent {
public:
    const char* ClassName() const override { return "TApplication"; }

    std::string Title;
    trez::Image IconImage;
    bool ShowMainForm = true;
    TForm* MainForm = nullptr;
    bool Terminated = false;

    void Initialize() {}
    template <class T>
    void CreateForm(T*& Reference) {
        auto* form = new T();
        Reference = form;
        try {
            LoadForm(*form);
        } catch (...) {
            Reference = nullptr;
            delete form;
            throw;
        }
        AdoptForm(form);
    }
    void Run();
    void ProcessMessages();
    void HandleMessage();
    void Terminate();
    void HandleException(const std::exception& e);
    // The standard error box: modal, with the full-stop rule applied.
    void ShowException(const std::string& message);
    // Every window, in order of creation; error boxes while they are open.
    const std::vector<TForm*>& Forms() const;
    TApplication();
    ~TApplication() override;

    // Core only. The windows and what the loops ask of them; the task-bar
    // entry after a window was shown or hidden; one modal wait, which
    // ShowModal and the error box both run.
    trez::FormRoster& Roster(const trez::CoreKey&) const { return *roster_; }
    bool FacesFound(const trez::CoreKey&) const { return faces_found_; }
    void UpdatePresence(const trez::CoreKey&);
    void ModalLoop(TForm& form, trez::QuitRule quit, const trez::CoreKey&);
    // The tick counter as the program reads it (GetTickCount).
    DWORD TickCount(const trez::CoreKey&);

private:
    void LoadForm(TForm& form);
    // Adopts a loaded form, then runs its creation event.
    void AdoptForm(TForm* form);
    // A posted message, after a look at the window system.
    bool TakePosted(MSG& out);
    // A paint message for a window that needs one; made only when asked.
    bool TakePaint(MSG& out);
    void Handle(const MSG& msg);
    void DispatchMessage(const MSG& msg);
    void WaitForInput();
    void FindFaces();
    std::unique_ptr<trez::FormRoster> roster_;
    std::vector<std::unique_ptr<TForm>> owned_;
    std::vector<MSG> held_;
    bool running_ = false;
    bool presence_ = false;
    bool faces_found_ = false;
    // The last ProcessMessages found nothing to do, the counter then read
    // idle_tick_, and nothing was handled since: a program that reads the
    // counter now is waiting for it to move.
    bool polled_idle_ = false;
    DWORD idle_tick_ = 0;
};

extern TApplication* Application;

// Messages.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
DWORD GetTickCount();
// number * numerator / denominator, rounded half away from zero; -1 when
// denominator is 0.
int MulDiv(int number, int numerator, int denominator);

// The notification area.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data);

