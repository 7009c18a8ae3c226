#include "platform/core/window_frame.h"

#include <algorithm>

#include "platform/core/font.h"
#include "platform/core/system_colors.h"

namespace trez {

namespace {

// The classic title bar's colours: a gradient from left to right, dimmed
// while another window has the focus. No window system gives them here, so
// they are the classic scheme's own.
constexpr Pixel kActiveFrom = Rgb(10, 36, 106), kActiveTo = Rgb(166, 202, 240);
constexpr Pixel kInactiveFrom = Rgb(128, 128, 128), kInactiveTo = Rgb(192, 192, 192);
constexpr Pixel kActiveText = Rgb(255, 255, 255), kInactiveText = Rgb(212, 208, 200);

// The classic close box: 16 x 14, 2 pixels in from the title bar's corner.
constexpr int kBoxWidth = 16, kBoxHeight = 14, kBoxInset = 2;

Pixel Mix(Pixel from, Pixel to, int i, int n) {
    auto channel = [&](int shift) {
        const int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
        return static_cast<Pixel>(a + (b - a) * i / std::max(1, n)) << shift;
    };
    return (from & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// One ring of an edge, `t` pixels thick: `lit` on the top and left sides,
// `dark` on the bottom and right, which own the corners they share.
void Ring(Canvas& c, const Rect& r, int t, Pixel lit, Pixel dark) {
    const Rect all = c.Bounds();
    c.Fill({r.left, r.top, r.right, r.top + t}, lit, all);
    c.Fill({r.left, r.top, r.left + t, r.bottom}, lit, all);
    c.Fill({r.left, r.bottom - t, r.right, r.bottom}, dark, all);
    c.Fill({r.right - t, r.top, r.right, r.bottom}, dark, all);
}

Rect Shrink(const Rect& r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

void PaintCloseBox(Canvas& c, const Rect& box, int s, bool pressed) {
    const Pixel face = SystemColorPixel(clBtnFace), highlight = SystemColorPixel(clBtnHighlight);
    const Pixel shadow = SystemColorPixel(clBtnShadow), dark = SystemColorPixel(cl3DDkShadow);
    const Pixel glyph = SystemColorPixel(clBtnText);
    c.Fill(box, face, c.Bounds());
    if (pressed) {
        Ring(c, box, s, dark, highlight);
        Ring(c, Shrink(box, s), s, shadow, face);
    } else {
        Ring(c, box, s, highlight, dark);
        Ring(c, Shrink(box, s), s, face, shadow);
    }
    // The cross: two strokes two pixels wide over 7 rows, a pixel lower
    // and further right while pressed.
    const int shift = pressed ? s : 0;
    const int x0 = box.left + 4 * s + shift, y0 = box.top + 3 * s + shift;
    for (int i = 0; i < 7; ++i)
        for (int x : {i, i + 1, 7 - i, 8 - i})
            c.Fill({x0 + x * s, y0 + i * s, x0 + (x + 1) * s, y0 + (i + 1) * s}, glyph, box);
}

}  // namespace

DrawnFrame LayOutFrame(const WindowParams& p, int client_width, int client_height, int scale) {
    DrawnFrame f;
    const FrameMetrics m = MetricsFor(p.frame);
    f.edges = {m.left * scale, m.top * scale, m.right * scale, m.bottom * scale};
    client_width = std::max(0, client_width);
    client_height = std::max(0, client_height);
    f.outer_width = client_width + f.edges.left + f.edges.right;
    f.outer_height = client_height + f.edges.top + f.edges.bottom;
    f.client = {f.edges.left, f.edges.top, f.edges.left + client_width, f.edges.top + client_height};
    if (p.frame == FrameKind::Borderless) return f;
    // The title bar fills the top edge inside the border, less the one row
    // of face that parts it from the client area.
    f.caption = {f.edges.left, f.edges.left, f.outer_width - f.edges.right, f.edges.top - scale};
    if (p.close_box) {
        const int right = f.caption.right - kBoxInset * scale, top = f.caption.top + kBoxInset * scale;
        f.close_box = {right - kBoxWidth * scale, top, right, top + kBoxHeight * scale};
    }
    return f;
}

FramePart HitFrame(const DrawnFrame& f, int x, int y) {
    if (f.client.Contains(x, y)) return FramePart::Client;
    if (f.close_box.Contains(x, y)) return FramePart::CloseBox;
    if (f.caption.Contains(x, y)) return FramePart::Caption;
    return FramePart::Border;
}

void PaintFrame(Canvas& c, const DrawnFrame& f, const WindowParams& p, int scale, bool active,
                bool close_pressed) {
    if (p.frame == FrameKind::Borderless || c.width() != f.outer_width || c.height() != f.outer_height) return;
    const Pixel face = SystemColorPixel(clBtnFace);
    const Rect all = c.Bounds();
    // The raised edge of a dialog frame, the rest of the border in face.
    auto face_band = [&](const Rect& r) { c.Fill(r, face, all); };
    face_band({0, 0, f.outer_width, f.client.top});
    face_band({0, f.client.bottom, f.outer_width, f.outer_height});
    face_band({0, f.client.top, f.client.left, f.client.bottom});
    face_band({f.client.right, f.client.top, f.outer_width, f.client.bottom});
    Ring(c, all, scale, face, SystemColorPixel(cl3DDkShadow));
    Ring(c, Shrink(all, scale), scale, SystemColorPixel(clBtnHighlight), SystemColorPixel(clBtnShadow));

    const Rect& bar = f.caption;
    const Pixel from = active ? kActiveFrom : kInactiveFrom, to = active ? kActiveTo : kInactiveTo;
    for (int x = bar.left; x < bar.right; ++x)
        c.Fill({x, bar.top, x + 1, bar.bottom}, Mix(from, to, x - bar.left, bar.Width() - 1), all);

    // The caption in the dialogs' own face, made bold as a bitmap face is:
    // drawn twice, a pixel apart.
    const auto font = Font::Get(FontSpec{"MS Sans Serif", -11 * scale});
    Rect text_clip = bar;
    text_clip.right = (f.close_box.Empty() ? bar.right : f.close_box.left) - kBoxInset * scale;
    const int tx = bar.left + kBoxInset * scale;
    const int ty = bar.top + (bar.Height() - font->CellHeight()) / 2;
    const Pixel ink = active ? kActiveText : kInactiveText;
    for (int dx = 0; dx < scale + 1; ++dx) font->DrawText(c, tx + dx, ty, p.caption, ink, text_clip);

    if (!f.close_box.Empty()) PaintCloseBox(c, f.close_box, scale, close_pressed);
}

}  // namespace trez
