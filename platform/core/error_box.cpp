// The platform's standard error box, as the system's message box looks.
#include <algorithm>

#include "platform/core/internal.h"
#include "platform/core/props.h"
#include "platform/core/widgets.h"

namespace trez {
namespace {

// The platform's standard error box: stop icon, the text, one OK button.
class TErrorBox final : public TForm {
public:
    const char* ClassName() const override { return "TErrorBox"; }
    const char* LayoutName() const override { return ""; }

    explicit TErrorBox(const std::string& text) {
        Caption = Application->Title;
        BorderStyle = bsDialog;
        BorderIcons = {biSystemMenu};
        FormStyle = fsStayOnTop;
        Position = poScreenCenter;

        auto* icon = AddComponent<TImage>("Image1");
        // Clear around the icon: the face beneath is the system's, and may change.
        Canvas art(32, 32, 0);
        DrawStopIcon(art, 0, 0, art.Bounds());
        icon->SetPicture({32, 32, art.pixels()});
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

        // Escape answers the box like its button; so does the window
        // system's close (biSystemMenu offers it), through TForm::Close
        // ending the modal wait.
        BindMessage(WM_KEYDOWN, [this](TMessage& m) {
            if (m.WParam == VK_ESCAPE) ModalResult = mrCancel;
            else DefaultHandler(m);
        });
    }

private:
    TLabel* label_ = nullptr;
};

}  // namespace

std::unique_ptr<TForm> MakeErrorBox(const std::string& text) { return std::make_unique<TErrorBox>(text); }
bool IsErrorBox(const TForm& form) { return dynamic_cast<const TErrorBox*>(&form) != nullptr; }

}  // namespace trez
