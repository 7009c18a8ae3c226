// Messages for a form: bound handlers, the default handling, and mouse and
// keys routed to its push buttons.
#include "platform/core/accessible_internal.h"
#include "platform/core/core_key.h"
#include "platform/core/internal.h"

using namespace trez;

namespace {
// Takes a form's messages, drops input meant for a disabled form, and sends the rest to a bound
// handler or to the default handling. Paint and move messages are not input, so a disabled form
// still repaints and follows its window. A bound handler replaces the default, and must call
// DefaultHandler itself to keep it. A mouse press sets capture_, which later moves and the release
// depend on.
bool IsInputMessage(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
           m == WM_CLOSE || m == WM_ACCESSIBLE_ACTION;
}
}  // namespace

void TForm::WndProc(TMessage& m) {
    if (auto it = messages_.find(m.Msg); it != messages_.end()) {
        it->second(m);
        return;
    }
    DefaultHandler(m);
}

void TForm::DispatchGuarded(const MSG& msg, const CoreKey&) {
    if (!enabled_ && IsInputMessage(msg.message)) return;
    TMessage m{msg.message, msg.wParam, msg.lParam, 0};
    // An exception from a handler is reported here and does not unwind into the caller's message
    // loop.
    try {
        WndProc(m);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TForm::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
        case WM_CLOSE: Close(); break;
        case WM_PAINT: Paint(); break;
        case WM_MOVE: {
            auto fm = MetricsFor(Frame());
            // The message carries the client area's corner; taking off the frame gives the outer
            // corner that left_ and top_ hold. With a left border of 4, x = 104 gives 100.
            const int x = LParamX(m.LParam) - fm.left, y = LParamY(m.LParam) - fm.top;
            if (m.WParam == kMovePlacedBySystem) {
                placed_dx_ = x - left_;
                placed_dy_ = y - top_;
            } else {
                // The user dragged the window; later showings open where it was left.
                left_ = x;
                top_ = y;
                placed_dx_ = placed_dy_ = 0;
            }
            AccessibleFormChanged(*this);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: MouseMessage(m); break;
        case WM_KEYDOWN:
        case WM_KEYUP: KeyMessage(m); break;
        case WM_ACCESSIBLE_ACTION: DoAccessibleAction(*this, m.WParam, m.LParam); break;
        default: break;
    }
}

void TForm::MouseMessage(TMessage& m) {
    if (!visible_) return;
    int x = LParamX(m.LParam), y = LParamY(m.LParam);
    bool inside_client = x >= 0 && y >= 0 && x < client_w_ && y < client_h_;
    // The second press of a quick pair arrives as a double-click message and must press the button
    // too.
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
        if (!inside_client) return;
        for (auto* c : order_) {
            auto* b = dynamic_cast<TButton*>(c);
            if (b && b->CanFocus() && b->BoundsRect().Contains(x, y)) {
                capture_ = b;
                b->SetPressed(true);
                SetDirty(true);
                return;
            }
        }
        return;
    }
    if (!capture_) return;
    TButton* b = capture_;
    // Dragging off the button raises it, dragging back presses it again, and a release elsewhere
    // does not click.
    bool over = inside_client && b->BoundsRect().Contains(x, y);
    if (m.Msg == WM_MOUSEMOVE) {
        if (b->Pressed() != over) SetDirty(true);
        b->SetPressed(over);
        return;
    }
    capture_ = nullptr;
    b->SetPressed(false);
    SetDirty(true);
    // Click comes last because its handler may hide the form or show another; the capture and
    // pressed state are settled by then.
    if (over) b->Click();
}

void TForm::KeyMessage(TMessage& m) {
    if (!visible_) return;
    TButton* b = FocusedButton();
    if (!b) return;
    if (m.Msg == WM_KEYDOWN && m.WParam == VK_SPACE) {
        b->SpaceDown();
        // The focused button is looked up anew for each message. If focus moved since Space went
        // down, SpaceUp on the new button returns false and nothing is clicked.
        SetDirty(true);
    } else if (m.Msg == WM_KEYUP && m.WParam == VK_SPACE && b->SpaceUp()) {
        SetDirty(true);
        b->Click();
    } else if (m.Msg == WM_KEYDOWN && m.WParam == VK_RETURN) {
        b->Click();
    }
}

void TForm::ReleaseButtons() {
    capture_ = nullptr;
    // Every button is released, not just the captured one, because a Space press is not recorded
    // in capture_.
    for (auto* c : order_)
        if (auto* b = dynamic_cast<TButton*>(c)) b->Release();
}

