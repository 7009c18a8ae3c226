// Scaling a form to the screen's resolution, the way the layouts ask: the
// font by the ratio of resolutions, every position and size by the ratio of
// the text height measured with that font to the one stored in the layout.
#include "platform/core/form_scaling.h"

#include "platform/core/internal.h"

using namespace trez;

int TForm::ScaleValue(int v) const { return MulDiv(v, scale_num_, scale_den_); }

bool TForm::ScaleToScreen() {
    const int ppi = CurrentBackend().ScreenPixelsPerInch();
    if (!design_) {
        if (ppi == PixelsPerInch) return false;  // the common case keeps no copy
        design_ = std::make_unique<DesignGeometry>();
        design_->pixels_per_inch = PixelsPerInch;
        design_->text_height = TextHeight;
        design_->font_height = Font.Height;
        for (auto* c : order_)
            if (auto* ctl = dynamic_cast<TControl*>(c)) {
                DesignGeometry::Control d{ctl, ctl->Left, ctl->Top, ctl->Width, ctl->Height, ctl->Font.Height, {}};
                if (auto* img = dynamic_cast<TImage*>(ctl)) d.picture = img->Picture();
                design_->controls.push_back(std::move(d));
            }
    }
    if (ppi == PixelsPerInch) return false;
    const DesignGeometry& d = *design_;
    auto font_height = [&](int h) { return MulDiv(h, ppi, d.pixels_per_inch); };
    Font.Height = font_height(d.font_height);
    for (const auto& c : d.controls) c.control->Font.Height = font_height(c.font_height);

    // Back at the layout's resolution every size is the layout's own, even
    // where the measured text differs from the stored height.
    int num = 1, den = 1;
    if (ppi != d.pixels_per_inch && d.text_height > 0) {
        num = trez::Font::Get(FontSpec{Font.Name, Font.Height})->CellHeight();
        den = d.text_height;
    }
    // The form's own geometry may have been changed by the program since:
    // it scales from what it is now.
    auto rescale = [&](int v) { return MulDiv(MulDiv(v, scale_den_, scale_num_), num, den); };
    left_ = rescale(left_);
    top_ = rescale(top_);
    client_w_ = rescale(client_w_);
    client_h_ = rescale(client_h_);
    scale_num_ = num;
    scale_den_ = den;
    PixelsPerInch = ppi;

    for (const auto& c : d.controls) {
        TControl* ctl = c.control;
        ctl->Left = ScaleValue(c.left);
        ctl->Top = ScaleValue(c.top);
        ctl->Width = ScaleValue(c.width);
        ctl->Height = ScaleValue(c.height);
        if (auto* img = dynamic_cast<TImage*>(ctl))
            img->SetPicture(ResizeImage(c.picture, ScaleValue(c.picture.width), ScaleValue(c.picture.height)));
        if (auto* label = dynamic_cast<TLabel*>(ctl)) label->AdjustBounds();
    }
    UpdateBounds();
    return true;
}
