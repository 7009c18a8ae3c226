// A form's client area: painted in software, presented by the backend.
#include "platform/core/internal.h"
#include "platform/core/props.h"

using namespace trez;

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
    for (auto* c : order_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Visible) b->Paint(canvas, clip);
    return canvas;
}

void TForm::SetDirty(bool dirty) {
    if (dirty_ == dirty) return;
    dirty_ = dirty;
    Changed();
}

void TForm::Invalidate() { SetDirty(true); }

// Answers a paint message: the window is valid again even if nothing could
// be shown, so one invalidation makes one message.
void TForm::Paint() {
    bool was_dirty = dirty_;
    SetDirty(false);
    if (was_dirty && visible_ && handle_) CurrentBackend().Present(handle_, PaintClient());
}
