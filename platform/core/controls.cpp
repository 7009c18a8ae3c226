// The components: labels, push buttons, images and the menu records.
#include "platform/core/accessible_internal.h"
#include "platform/core/internal.h"
#include "platform/core/props.h"
#include "platform/core/resources.h"
#include "platform/core/widgets.h"

using namespace trez;

// Gives the form's components their layout properties, drawing and clicks. Each SetProperty tests
// its own names and passes the rest to its base class; the chain ends in false, which
// TForm::ApplyProperties turns into an unknown-property error. Loading mostly just stores values,
// whereas TLabel::SetCaption also measures, repaints and informs the accessible tree. Painting is
// limited to the overlap of a component's bounds and the clip.
bool TComponent::SetProperty(const LayoutProperty&) { return false; }

bool TControl::SetProperty(const LayoutProperty& p) {
    // Negative sizes become 0. A font property also clears ParentFont, so order counts: a
    // ParentFont = True read later switches back to the form's font.
    if (p.name == "Left") Left = IntValue(p);
    else if (p.name == "Top") Top = IntValue(p);
    else if (p.name == "Width") Width = std::max(0, IntValue(p));
    else if (p.name == "Height") Height = std::max(0, IntValue(p));
    else if (p.name == "Visible") Visible = BoolValue(p);
    else if (p.name == "ParentFont") ParentFont = BoolValue(p);
    else if (SetFontProperty(Font, p)) ParentFont = false;
    else return TComponent::SetProperty(p);
    return true;
}

const TFont& TControl::EffectiveFont() const { return (ParentFont && Form) ? Form->Font : Font; }

// The shared pointer keeps the font alive for the caller even if the cache drops it meanwhile.
std::shared_ptr<const trez::Font> TControl::FontObject() const {
    const TFont& f = EffectiveFont();
    return trez::Font::Get(FontSpec{f.Name, f.Height});
}

void TControl::Invalidate() {
    if (Form) Form->Invalidate();
}

bool TLabel::SetProperty(const LayoutProperty& p) {
    if (p.name == "Caption") caption_ = StringValue(p);
    else if (p.name == "AutoSize") AutoSize = BoolValue(p);
    else if (p.name == "WordWrap") WordWrap = BoolValue(p);
    else if (p.name == "Transparent") Transparent = BoolValue(p);
    else return TControl::SetProperty(p);
    return true;
}

void TLabel::SetCaption(const std::string& text) {
    caption_ = text;
    // Measured first, so that the repaint and the accessible tree work from the new size.
    AdjustBounds();
    Invalidate();
    if (Form) AccessibleFormChanged(*Form);
}

void TLabel::AdjustBounds() {
    size_pending_ = false;
    if (!AutoSize) return;
    auto font = FontObject();
    Width = AcceleratedTextWidth(*font, caption_);
    Height = font->CellHeight();
}

void TLabel::Paint(Canvas& canvas, const Rect& clip) {
    Rect r = BoundsRect().Intersect(clip);
    if (r.Empty()) return;
    if (!Transparent && Form) canvas.Fill(r, ColorToPixel(Form->Color), r);
    auto font = FontObject();
    DrawAcceleratedText(canvas, *font, Left, Top, caption_, ColorToPixel(EffectiveFont().Color), r);
}

bool TButton::SetProperty(const LayoutProperty& p) {
    if (p.name == "Caption") Caption = StringValue(p);
    else if (p.name == "TabOrder") TabOrder = IntValue(p);
    else if (p.name == "ModalResult") ModalResult = IntValue(p);
    else if (p.name == "Default") Default = BoolValue(p);
    else if (p.name == "Cancel") Cancel = BoolValue(p);
    else if (p.name == "OnClick") return false;  // bound by the form
    else return TControl::SetProperty(p);
    return true;
}

void TButton::Paint(Canvas& canvas, const Rect& clip) {
    Rect r = BoundsRect();
    // The overlap only decides whether to draw. DrawButton gets the full rectangle, since a cut
    // one would describe a smaller button.
    if (r.Intersect(clip).Empty()) return;
    bool focused = Form && Form->FocusedButton() == this;
    DrawButton(canvas, r, *FontObject(), Caption, pressed_, focused, clip);
}

bool TButton::SpaceUp() {
    // A key-up without a recorded Space press gives false, so KeyMessage does not click for it.
    if (!key_down_) return false;
    key_down_ = pressed_ = false;
    return true;
}

void TButton::Click() {
    // Set before the handler runs, so OnClick can still change the form's result.
    if (ModalResult != mrNone && Form) Form->ModalResult = ModalResult;
    if (OnClick) OnClick(this);
}

bool TImage::SetProperty(const LayoutProperty& p) {
    if (p.name == "Picture") {
        PictureName = StringValue(p);
        try {
            const auto file = FindResource(PictureName);
            // Only checked here; Picture() decodes on first use. A file that fails leaves the
            // previous image in place, though PictureName has already changed.
            CheckBmp(file);
            file_ = file;
            picture_ = {};
        } catch (const std::exception& e) {
            throw PropertyError(std::string("image ") + PictureName + " illisible : " + e.what());
        }
    } else if (p.name == "Stretch") Stretch = BoolValue(p);
    else if (p.name == "Center") Center = BoolValue(p);
    else if (p.name == "AutoSize") AutoSize = BoolValue(p);
    else if (p.name == "Transparent") Transparent = BoolValue(p);
    else return TControl::SetProperty(p);
    return true;
}

const Image& TImage::Picture() const {
    if (!file_.empty()) {
        // file_ is emptied only after decoding succeeds: later calls reuse picture_, and a throw
        // leaves the file for another try.
        picture_ = DecodeBmp(file_);
        file_ = {};
    }
    return picture_;
}

void TImage::SetPicture(Image picture) {
    picture_ = std::move(picture);
    // Without this, the next Picture() would decode the waiting file over the new image.
    file_ = {};
}

void TImage::Paint(Canvas& canvas, const Rect& clip) {
    Rect r = BoundsRect().Intersect(clip);
    // The bounds are tested first, so an image outside the repainted area is not decoded for
    // nothing.
    if (r.Empty() || Picture().Empty()) return;
    canvas.DrawImage(Picture(), Left, Top, r);
}

bool TMenuItem::SetProperty(const LayoutProperty& p) {
    if (p.name == "Caption") Caption = StringValue(p);
    else return TComponent::SetProperty(p);
    return true;
}

bool TPopupMenu::SetProperty(const LayoutProperty& p) {
    if (p.name == "Left") Left = IntValue(p);
    else if (p.name == "Top") Top = IntValue(p);
    else return TComponent::SetProperty(p);
    return true;
}

HICON TIcon::Handle() {
    // Registered on first request and reused. An empty image gives 0, and a later call tries
    // again.
    if (handle_ == 0 && !image.Empty()) handle_ = RegisterIconImage(&image);
    return handle_;
}

TIcon::~TIcon() {
    if (handle_) UnregisterIconImage(handle_);
}
