/*
 * Paints classic 3-D controls straight onto a canvas. A caption is parsed the same way for
 * measuring and for drawing, so the width used to centre it matches the text that appears. A
 * button is built from the outside in: an optional dark frame, the face, the edges, the caption,
 * and last the focus dots over it. Nothing is kept between calls, and the colours of a button are
 * read afresh each time it is painted.
 */
#include "platform/core/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/core/system_colors.h"

namespace trez {

namespace {

// The caption with its marks resolved, and which characters to underline.
struct Accelerated {
    std::string text;
    // Byte offsets into text, not into the caption it came from.
    std::vector<size_t> marked;
};

Accelerated ParseAccelerators(std::string_view caption) {
    Accelerated out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out.text += caption[i];
            continue;
        }
        if (++i == caption.size()) break;  // a lone '&' at the end shows nothing
        // The offset is noted before the character is appended, so it points at that character.
        // "R&&D &Now" gives the text "R&D Now" with offset 4 marked; the doubled '&' is shown but
        // not marked.
        if (caption[i] != '&') out.marked.push_back(out.text.size());
        out.text += caption[i];
    }
    return out;
}

void FrameRect(Canvas& c, const Rect& r, Pixel p, const Rect& clip) {
    c.Fill({r.left, r.top, r.right, r.top + 1}, p, clip);
    c.Fill({r.left, r.bottom - 1, r.right, r.bottom}, p, clip);
    c.Fill({r.left, r.top, r.left + 1, r.bottom}, p, clip);
    c.Fill({r.right - 1, r.top, r.right, r.bottom}, p, clip);
}

Rect Inflate(const Rect& r, int d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// The dots of a focus rectangle: every other pixel around it, the pattern
// running on from one side to the next.
void DottedFrame(Canvas& c, const Rect& r, Pixel p, const Rect& clip) {
    if (r.Empty()) return;
    auto dot = [&](int x, int y) {
        // Parity counts from the rectangle's own corner, so the pattern moves with the control.
        // Corners are visited twice and get the same answer both times, since it depends on the
        // position alone.
        if (((x - r.left) + (y - r.top)) % 2 == 0) c.Put(x, y, p, clip);
    };
    for (int x = r.left; x < r.right; ++x) dot(x, r.top), dot(x, r.bottom - 1);
    for (int y = r.top; y < r.bottom; ++y) dot(r.left, y), dot(r.right - 1, y);
}

}  // namespace

std::string StripAccelerators(std::string_view caption) { return ParseAccelerators(caption).text; }

int AcceleratedTextWidth(const Font& f, std::string_view caption) {
    return f.TextWidth(ParseAccelerators(caption).text);
}

void DrawAcceleratedText(Canvas& c, const Font& f, int x, int y, std::string_view caption, Pixel color,
                         const Rect& clip) {
    const Accelerated a = ParseAccelerators(caption);
    f.DrawText(c, x, y, a.text, color, clip);
    // One pixel below the baseline, but never below the cell.
    const int underline = y + std::min(f.Ascent() + 1, f.CellHeight() - 1);
    for (size_t i : a.marked) {
        // The underline starts where the text before the marked character ends, measured in the
        // resolved text because the marks are offsets into it.
        const int from = x + f.TextWidth(std::string_view(a.text).substr(0, i));
        const int width = f.TextWidth(std::string_view(a.text).substr(i, 1));
        c.Fill({from, underline, from + width, underline + 1}, color, clip);
    }
}

void DrawButton(Canvas& c, const Rect& r, const Font& f, std::string_view caption, bool pressed, bool focused,
                const Rect& clip) {
    if (r.Empty()) return;
    // The system's colours, which a theme may set (high contrast).
    const Pixel face = SystemColorPixel(clBtnFace);
    const Pixel highlight = SystemColorPixel(clBtnHighlight);
    const Pixel shadow = SystemColorPixel(clBtnShadow);
    const Pixel dark = SystemColorPixel(cl3DDkShadow);
    const Pixel text = SystemColorPixel(clBtnText);
    const Rect area = clip.Intersect(r);
    Rect body = r;
    if (focused || pressed) {
        // The dark frame of the default button; a pressed one always has it.
        FrameRect(c, body, SystemColorPixel(clWindowFrame), area);
        // The 3-D edges move in by one pixel to make room for the frame, while r keeps the full
        // button for centring.
        body = Inflate(body, -1);
    }
    c.Fill(body, face, area);
    if (pressed) {
        FrameRect(c, body, shadow, area);
    } else {
        // Light edges first so the dark ones own the top-right and
        // bottom-left corners.
        c.Fill({body.left, body.top, body.right - 1, body.top + 1}, highlight, area);
        c.Fill({body.left, body.top, body.left + 1, body.bottom - 1}, highlight, area);
        c.Fill({body.left, body.bottom - 1, body.right, body.bottom}, dark, area);
        c.Fill({body.right - 1, body.top, body.right, body.bottom}, dark, area);
        // The softer shadow lies one pixel inside the dark edge, on the bottom and right sides.
        c.Fill({body.left + 1, body.bottom - 2, body.right - 1, body.bottom - 1}, shadow, area);
        c.Fill({body.right - 2, body.top + 1, body.right - 1, body.bottom - 1}, shadow, area);
    }

    const Rect inner = Inflate(body, -2);
    const int shift = pressed ? 1 : 0;
    // Centred in r, not body, so the caption stays put when the focus comes or goes. With a button
    // 75 wide and a caption of 20 it starts 27 pixels in, or 28 while pressed.
    const int tx = r.left + (r.Width() - AcceleratedTextWidth(f, caption)) / 2 + shift;
    const int ty = r.top + (r.Height() - f.CellHeight()) / 2 + shift;
    DrawAcceleratedText(c, f, tx, ty, caption, text, area.Intersect(inner));

    if (focused) DottedFrame(c, Inflate(r, -4), text, area);
}

void DrawStopIcon(Canvas& c, int x, int y, const Rect& clip) {
    constexpr Pixel kRed = Rgb(255, 0, 0);
    constexpr Pixel kOutline = Rgb(128, 0, 0);
    constexpr Pixel kWhite = Rgb(255, 255, 255);
    constexpr Pixel kDrop = Rgb(128, 128, 128);
    const Rect area = clip.Intersect({x, y, x + 32, y + 32});
    constexpr double kCentre = 15.0, kRadius = 14.0;
    for (int py = 0; py < 32; ++py) {
        for (int px = 0; px < 32; ++px) {
            const double d = std::hypot(px - kCentre, py - kCentre);
            // The drop shadow is a second disc, its centre 2 pixels further right and down.
            const double dropD = std::hypot(px - kCentre - 2, py - kCentre - 2);
            Pixel p;
            // The order of the tests layers the picture: red out to 12.8 pixels, a dark ring out
            // to 14, and the drop where neither covers it.
            if (d <= kRadius - 1.2) {
                const int dx = px - 15, dy = py - 15;
                // Two diagonals three pixels wide, cut to 6 pixels from the centre: offset (4, 3)
                // is white, (4, 2) is red.
                const bool cross = std::max(std::abs(dx), std::abs(dy)) <= 6 &&
                                   (std::abs(dx - dy) <= 1 || std::abs(dx + dy) <= 1);
                p = cross ? kWhite : kRed;
            } else if (d <= kRadius) {
                p = kOutline;
            } else if (dropD <= kRadius - 0.5) {
                p = kDrop;  // shadow, down and to the right
            } else {
                // Pixels outside both discs keep what the canvas already shows.
                continue;
            }
            c.Put(x + px, y + py, p, area);
        }
    }
}

}  // namespace trez
