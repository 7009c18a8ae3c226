/*
 * Times, paints and removes a single popup window. Schedule only notes the anchor and the due
 * time; the caller watches Due() and calls Show. Show paints the tip once into an image, which
 * HandleEvent copies to the window when it is exposed. Hide must come before another Show, because
 * Show overwrites the window and image it holds.
 */
#include "platform/x11/tooltip.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/core/canvas.h"
#include "platform/core/font.h"
#include "platform/posix/monotonic_clock.h"

namespace trez::x11 {

namespace {
constexpr std::int64_t kDelayMs = 600;
}  // namespace

void Tooltip::Schedule(Window anchor) {
    anchor_ = anchor;
    due_ = posix::MonotonicMs() + kDelayMs;
}

void Tooltip::Show(Window anchor, int anchor_height, std::string_view tip) {
    auto font = Font::Get({"MS Sans Serif", -11});
    // Text 50 pixels wide gives a popup of 58: 4 on each side, the outermost being the border.
    int w = font->TextWidth(tip) + 8, h = font->CellHeight() + 4;
    Canvas canvas(w, h, Rgb(0xFF, 0xFF, 0xE1));
    Rect all = canvas.Bounds();
    canvas.Fill({0, 0, w, 1}, Rgb(0, 0, 0), all);
    canvas.Fill({0, h - 1, w, h}, Rgb(0, 0, 0), all);
    canvas.Fill({0, 0, 1, h}, Rgb(0, 0, 0), all);
    canvas.Fill({w - 1, 0, w, h}, Rgb(0, 0, 0), all);
    font->DrawText(canvas, 4, 2, tip, Rgb(0, 0, 0), all);

    // Below the icon, or above it when the tray sits at the bottom; never
    // under the pointer, which would make the icon lose it.
    int ix = 0, iy = 0;
    Window child = 0;
    XTranslateCoordinates(c_.dpy, anchor, c_.root, 0, 0, &ix, &iy, &child);
    // The inner max keeps the upper bound from falling below 0 when the tip is wider than the
    // screen.
    int x = std::clamp(ix, 0, std::max(0, c_.Width() - w));
    int y = iy + anchor_height + 2;
    // On a screen 768 high, an icon 24 high at 740 puts a tip of 17 at 766; that ends at 783, so
    // it goes to 740 - 17 - 2 = 721.
    if (y + h > c_.Height()) y = std::max(0, iy - h - 2);

    XSetWindowAttributes a{};
    // Keeps the window manager from placing or framing the popup.
    a.override_redirect = True;
    a.save_under = True;
    a.background_pixmap = None;
    a.event_mask = ExposureMask;
    window_ = XCreateWindow(c_.dpy, c_.root, x, y, w, h, 0, c_.depth, InputOutput, c_.visual,
                            CWOverrideRedirect | CWSaveUnder | CWBackPixmap | CWEventMask, &a);
    anchor_ = anchor;
    image_ = MakeImage(c_, canvas.pixels(), w, h);
    MarkAsOurs(c_, window_);
    long type = static_cast<long>(c_.atoms.net_wm_window_type_tooltip);
    SetCardinals(c_.dpy, window_, c_.atoms.net_wm_window_type, XA_ATOM, &type, 1);
    SetNames(c_, window_, tip);
    XMapRaised(c_.dpy, window_);
    XFlush(c_.dpy);
}

void Tooltip::Hide() {
    due_ = -1;
    anchor_ = 0;
    if (image_) {
        XDestroyImage(image_);
        image_ = nullptr;
    }
    if (window_) {
        XDestroyWindow(c_.dpy, window_);
        window_ = 0;
        XFlush(c_.dpy);
    }
}

bool Tooltip::HandleEvent(const XEvent& ev) {
    if (!window_ || ev.xany.window != window_) return false;
    // Expose events come in runs; count 0 marks the last, so the whole image is drawn once.
    if (ev.type == Expose && ev.xexpose.count == 0 && image_)
        XPutImage(c_.dpy, window_, c_.gc, image_, 0, 0, 0, 0, image_->width, image_->height);
    return true;
}

}  // namespace trez::x11
