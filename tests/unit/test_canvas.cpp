/*
 * Draws on small canvases and checks the result pixel by pixel: clipping of fills, images and
 * text, the look of buttons and the stop icon, and the PNG output. A test starts from a known
 * background colour, draws, then reads back through At or through BoxOf, which reduces one colour
 * to a bounding box. Rectangles are half-open: right and bottom name the first column and row
 * outside. The PNG tests hand the encoder's bytes to ReadPng, which decodes them with its own
 * checksum arithmetic, so an encoder mistake cannot cancel itself out. Tests share constants and
 * helpers but no mutable state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/core/canvas.h"
#include "platform/core/png.h"
#include "platform/core/widgets.h"

namespace trez {
namespace {

constexpr Pixel kWhite = Rgb(255, 255, 255);
constexpr Pixel kBlack = Rgb(0, 0, 0);
constexpr Pixel kFace = Rgb(212, 208, 200);
constexpr Pixel kShadow = Rgb(128, 128, 128);

std::shared_ptr<const Font> SansSerif() { return Font::Get({"MS Sans Serif", -11}); }

// Bounding box of the pixels equal to `p` inside `within`.
Rect BoxOf(const Canvas& c, Pixel p, const Rect& within) {
    // Starts inside out so that the first match sets all four sides. With no match it stays
    // inverted, which callers detect through Empty(). A single match at (2, 1) in {0, 0, 5, 4}
    // gives {2, 1, 3, 2}.
    Rect box{within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (c.At(x, y) == p) {
                box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST(Rect, Intersect) {
    const Rect a{0, 0, 10, 10};
    // The larger left and top and the smaller right and bottom win: max(0, 5), max(0, -5), min(10,
    // 20), min(10, 5).
    EXPECT_EQ(a.Intersect({5, -5, 20, 5}), (Rect{5, 0, 10, 5}));
    EXPECT_EQ(a.Intersect(a), a);
    EXPECT_TRUE(a.Intersect({10, 0, 20, 10}).Empty());  // touching edges
    EXPECT_TRUE(a.Intersect({30, 30, 40, 40}).Empty());
    EXPECT_TRUE(a.Intersect({-40, -40, -30, -30}).Empty());
}

TEST(Canvas, FillAndPutClipToCanvasAndClip) {
    Canvas c(8, 6, kWhite);
    const Rect clip{2, 1, 6, 4};
    c.Fill({-5, -5, 50, 50}, kBlack, clip);
    // Column 6 is the clip's exclusive right edge, so it is the first one that must stay white.
    c.Put(6, 2, kBlack, clip);                 // right of the clip
    c.Put(-1, 2, kBlack, {-10, -10, 10, 10});  // left of the canvas
    // In a row-major buffer 8 wide, (8, 0) has the same index as (0, 1). That pixel is outside the
    // clip above, so the loop below would notice a stray write there.
    c.Put(8, 0, kBlack, {0, 0, 100, 100});     // would wrap into the next row
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) EXPECT_EQ(c.At(x, y) == kBlack, clip.Contains(x, y)) << x << "," << y;
    // Degenerate sizes are empty canvases, not crashes.
    Canvas empty(-3, 4, kWhite);
    EXPECT_EQ(empty.width(), 0);
    empty.Fill({0, 0, 5, 5}, kBlack, empty.Bounds());
}

TEST(Canvas, DrawImageSkipsTransparentPixelsAndClips) {
    // The second pixel carries red under a zero alpha byte, so a draw that ignored alpha would
    // leave a visible mark.
    Image img{3, 2, {Rgb(1, 2, 3), 0x00FF0000, Rgb(4, 5, 6),  //
                     Rgb(7, 8, 9), Rgb(10, 11, 12), Rgb(13, 14, 15)}};
    Canvas c(5, 4, kWhite);
    c.DrawImage(img, 1, 1, c.Bounds());
    EXPECT_EQ(c.At(1, 1), Rgb(1, 2, 3));
    EXPECT_EQ(c.At(2, 1), kWhite);  // alpha 0
    EXPECT_EQ(c.At(3, 2), Rgb(13, 14, 15));
    EXPECT_EQ(c.At(0, 0), kWhite);

    Canvas d(5, 4, kWhite);
    // At x = -1 image column 1 lands on canvas column 0, and the clip ends at column 1, so that
    // single column is drawn. Image row 0 goes to y = 2 and row 1 to y = 3.
    d.DrawImage(img, -1, 2, {0, 0, 1, 4});  // both the canvas edge and the clip cut it
    EXPECT_EQ(d.At(0, 2), kWhite);         // the transparent pixel
    EXPECT_EQ(d.At(0, 3), Rgb(10, 11, 12));
    EXPECT_EQ(BoxOf(d, kWhite, d.Bounds()), d.Bounds());
    EXPECT_EQ(d.At(1, 3), kWhite);
}

TEST(Canvas, TextStopsAtTheClipEdge) {
    auto f = SansSerif();
    Canvas full(120, 20, kWhite), clipped(120, 20, kWhite);
    const Rect clip{4, 3, 40, 14};
    f->DrawText(full, 4, 2, "Boljemoi ! Nie popup menu", kBlack, full.Bounds());
    f->DrawText(clipped, 4, 2, "Boljemoi ! Nie popup menu", kBlack, clip);
    // Makes sure the text really runs past the clip; a shorter text would satisfy the comparison
    // below without being cut on the right.
    ASSERT_GT(BoxOf(full, kBlack, full.Bounds()).right, clip.right);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            EXPECT_EQ(clipped.At(x, y), clip.Contains(x, y) ? full.At(x, y) : kWhite) << x << "," << y;
}

// A single & marks the next character and disappears, && gives a literal &, and a trailing & is
// dropped. In "&&&y" the first pair becomes & and the third marks y, which is index 1 of the shown
// text.
TEST(Accelerators, TableOfCaptions) {
    struct Case {
        const char* caption;
        const char* shown;
        int marked;  // index in `shown`, -1 for none
    } cases[] = {
        {"&Fermer", "Fermer", 0}, {"a&&b", "a&b", -1}, {"x&", "x", -1},  {"&&&y", "&y", 1},
        {"Da !", "Da !", -1},     {"&", "", -1},       {"Smali&n", "Smalin", 5},
    };
    auto f = SansSerif();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.caption);
        EXPECT_EQ(StripAccelerators(k.caption), k.shown);
        EXPECT_EQ(AcceleratedTextWidth(*f, k.caption), f->TextWidth(k.shown));

        const int x = 3, y = 2;
        // Both canvases get the same glyphs at the same place, so whatever differs between them is
        // the accelerator mark.
        Canvas plain(60, 18, kWhite), marked(60, 18, kWhite);
        f->DrawText(plain, x, y, k.shown, kBlack, plain.Bounds());
        DrawAcceleratedText(marked, *f, x, y, k.caption, kBlack, marked.Bounds());
        const Rect diff = [&] {
            // Inverted start as in BoxOf: if nothing differs, the box stays empty with top at 18,
            // one row below the canvas.
            Rect box{60, 18, 0, 0};
            for (int py = 0; py < 18; ++py)
                for (int px = 0; px < 60; ++px)
                    if (plain.At(px, py) != marked.At(px, py)) {
                        EXPECT_EQ(marked.At(px, py), kBlack);
                        box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px + 1),
                               std::max(box.bottom, py + 1)};
                    }
            return box;
        }();
        // Captions without a marked character must come out identical to plain text, and there is
        // no line to measure.
        if (k.marked < 0) {
            EXPECT_TRUE(diff.Empty());
            continue;
        }
        // One line below the baseline, exactly as wide as the marked character.
        const std::string shown = k.shown;
        // The mark spans the advance of one character: it starts after the width of the text
        // before it and ends one character width later.
        const int from = x + f->TextWidth(shown.substr(0, k.marked));
        const int to = from + f->TextWidth(shown.substr(k.marked, 1));
        // Must stop here on an empty box, because the reads below use diff.top as a row of the
        // canvas.
        ASSERT_FALSE(diff.Empty());
        EXPECT_EQ(diff.Height(), 1);
        EXPECT_GE(diff.top, y + f->Ascent());
        EXPECT_LT(diff.top, y + f->CellHeight());
        // Bounds rather than equality: where the line crosses a black glyph pixel the two canvases
        // agree, so the box can be narrower than the line. The loop below checks the full width
        // directly.
        EXPECT_GE(diff.left, from);
        EXPECT_LE(diff.right, to);
        for (int px = from; px < to; ++px) EXPECT_EQ(marked.At(px, diff.top), kBlack) << px;
        EXPECT_EQ(marked.At(from - 1, diff.top), plain.At(from - 1, diff.top));
        EXPECT_EQ(marked.At(to, diff.top), plain.At(to, diff.top));
    }
}

TEST(Button, ClassicLook) {
    auto f = SansSerif();
    const Rect r{10, 10, 85, 35};
    Canvas normal(100, 50, kWhite), focused(100, 50, kWhite);
    // The two flags are pressed, then focused. The last column of r is 84 and its last row 34,
    // since 85 and 35 are exclusive.
    DrawButton(normal, r, *f, "Da !", false, false, normal.Bounds());
    DrawButton(focused, r, *f, "Da !", false, true, focused.Bounds());

    // Raised edges: light top-left, dark bottom-right with a grey line inside.
    EXPECT_EQ(normal.At(10, 10), kWhite);
    EXPECT_EQ(normal.At(40, 10), kWhite);
    EXPECT_EQ(normal.At(10, 20), kWhite);
    EXPECT_EQ(normal.At(84, 20), kBlack);
    EXPECT_EQ(normal.At(40, 34), kBlack);
    EXPECT_EQ(normal.At(83, 20), kShadow);
    EXPECT_EQ(normal.At(40, 33), kShadow);
    EXPECT_EQ(normal.At(84, 10), kBlack);  // the dark edge owns the corner
    EXPECT_EQ(normal.At(13, 13), kFace);
    EXPECT_EQ(normal.At(9, 9), kWhite);  // nothing outside
    EXPECT_EQ(normal.At(85, 35), kWhite);

    // Focused: the dark frame, the edges inside it, dotted focus mark at inset 4.
    EXPECT_EQ(focused.At(10, 10), kBlack);
    EXPECT_EQ(focused.At(84, 34), kBlack);
    EXPECT_EQ(focused.At(11, 11), kWhite);
    EXPECT_EQ(focused.At(83, 33), kBlack);
    EXPECT_EQ(focused.At(82, 32), kShadow);
    // r.left + 4 and r.top + 4 give 14. The dots alternate along both sides, so the neighbours
    // (15, 14) and (14, 15) show the face colour.
    EXPECT_EQ(focused.At(14, 14), kBlack);
    EXPECT_EQ(focused.At(15, 14), kFace);
    EXPECT_EQ(focused.At(16, 14), kBlack);
    EXPECT_EQ(focused.At(14, 15), kFace);
    EXPECT_EQ(focused.At(13, 13), kFace);
    EXPECT_EQ(normal.At(14, 14), kFace);  // no mark without focus

    // The caption is centred.
    const Rect inner{15, 15, 80, 30};
    const Rect text = BoxOf(normal, kBlack, inner);
    ASSERT_FALSE(text.Empty());
    // Compares the left and right margins of the ink, with a few pixels of slack because glyph ink
    // need not fill its advance width.
    EXPECT_LE(std::abs((text.left - r.left) - (r.right - text.right)), 3);
    EXPECT_GE(text.top, r.top + (r.Height() - f->CellHeight()) / 2);
}

TEST(Button, PressedSinksAndShiftsTheCaption) {
    auto f = SansSerif();
    const Rect r{0, 0, 75, 25};
    Canvas up(75, 25, kWhite), down(75, 25, kWhite);
    DrawButton(up, r, *f, "&Fermer", false, true, up.Bounds());
    DrawButton(down, r, *f, "&Fermer", true, true, down.Bounds());
    EXPECT_EQ(down.At(0, 0), kBlack);
    EXPECT_EQ(down.At(1, 1), kShadow);  // flat dark frame, no highlight
    EXPECT_EQ(down.At(1, 12), kShadow);
    EXPECT_EQ(down.At(73, 23), kShadow);
    // Inset 5 again keeps the frames and the focus mark out of the boxes, so the two captions can
    // be compared alone.
    const Rect inner{5, 5, 70, 20};
    Rect a = BoxOf(up, kBlack, inner), b = BoxOf(down, kBlack, inner);
    ASSERT_FALSE(a.Empty());
    EXPECT_EQ(b, (Rect{a.left + 1, a.top + 1, a.right + 1, a.bottom + 1}));
}

TEST(Button, RespectsTheClip) {
    auto f = SansSerif();
    Canvas c(100, 40, kWhite);
    DrawButton(c, {10, 5, 85, 30}, *f, "Da !", false, true, {0, 0, 40, 40});
    EXPECT_EQ(BoxOf(c, kWhite, {40, 0, 100, 40}), (Rect{40, 0, 100, 40}));
    EXPECT_EQ(c.At(10, 5), kBlack);
}

TEST(StopIcon, RedDiscWithWhiteCross) {
    // Blue is far from the icon's red, white and dark rim, so untouched pixels can be told apart.
    const Pixel kBg = Rgb(0, 0, 255);
    Canvas c(40, 40, kBg);
    DrawStopIcon(c, 4, 4, c.Bounds());
    // Takes coordinates relative to the icon's own corner, which is drawn at (4, 4).
    auto at = [&](int x, int y) { return c.At(4 + x, 4 + y); };
    const auto red = [](Pixel p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; };
    EXPECT_EQ(at(15, 15), kWhite);  // the centre of the cross
    EXPECT_EQ(at(10, 10), kWhite);
    EXPECT_EQ(at(20, 10), kWhite);
    EXPECT_TRUE(red(at(15, 5)));
    EXPECT_TRUE(red(at(5, 15)));
    EXPECT_EQ(at(0, 0), kBg);  // corners stay as they were
    EXPECT_EQ(at(31, 0), kBg);
    EXPECT_EQ(c.At(3, 3), kBg);
    // A dark rim between the red and the outside.
    const Pixel rim = at(15, 1);
    EXPECT_FALSE(red(rim));
    EXPECT_NE(rim, kBg);
    EXPECT_LT((rim >> 16) & 0xFF, 200u);
    // Nothing beyond 32x32.
    EXPECT_EQ(BoxOf(c, kBg, {36, 0, 40, 40}), (Rect{36, 0, 40, 40}));
    EXPECT_EQ(BoxOf(c, kBg, {0, 36, 40, 40}), (Rect{0, 36, 40, 40}));

    Canvas clipped(40, 40, kBg);
    DrawStopIcon(clipped, 4, 4, {0, 0, 20, 40});
    // Column 19 is the last inside the clip and holds icon column 15, the centre of the cross.
    EXPECT_EQ(clipped.At(19, 19), kWhite);
    EXPECT_EQ(BoxOf(clipped, kBg, {20, 0, 40, 40}), (Rect{20, 0, 40, 40}));
}

// An independent reader for what EncodePng writes: checks every CRC and the
// Adler sum, inflates stored blocks and undoes filter 0.
struct ReadBack {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<Pixel> pixels;
};

// Reads a big-endian number; at() throws on a truncated file instead of reading past its end.
std::uint32_t Be32(const std::vector<std::uint8_t>& d, size_t at) {
    return (std::uint32_t(d.at(at)) << 24) | (std::uint32_t(d.at(at + 1)) << 16) | (std::uint32_t(d.at(at + 2)) << 8) |
           d.at(at + 3);
}

// Bitwise CRC-32 as PNG uses it. 0u - (crc & 1) is all ones when the low bit is set and zero
// otherwise, so it applies the polynomial without a branch.
std::uint32_t SlowCrc(const std::uint8_t* p, size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Works in three passes: chunks are walked and IDAT data joined, stored blocks are unpacked into
// raw, and scan lines become pixels. It uses EXPECT because gtest's ASSERT macros need a function
// returning void, so parsing goes on after a failed check.
ReadBack ReadPng(const std::vector<std::uint8_t>& d) {
    ReadBack out;
    const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(d.size() > 8 && std::equal(sig, sig + 8, d.begin()));
    std::vector<std::uint8_t> z;
    std::vector<std::string> order;
    // A chunk is length, type, data and CRC, 12 bytes besides the data. A 13-byte IHDR at 8 puts
    // the next chunk at 33.
    for (size_t at = 8; at + 12 <= d.size();) {
        const std::uint32_t len = Be32(d, at);
        const std::string type(d.begin() + at + 4, d.begin() + at + 8);
        // The CRC covers type and data but not the length field, hence the start at + 4 and the
        // size len + 4.
        EXPECT_EQ(SlowCrc(d.data() + at + 4, len + 4), Be32(d, at + 8 + len)) << type;
        order.push_back(type);
        if (type == "IHDR") {
            out.width = int(Be32(d, at + 8));
            out.height = int(Be32(d, at + 12));
            EXPECT_EQ(d[at + 16], 8);  // bit depth
            EXPECT_TRUE(d[at + 17] == 2 || d[at + 17] == 6);  // RGB or RGBA
            out.alpha = d[at + 17] == 6;
        }
        // The IDAT chunks form one zlib stream that may be split anywhere, so it is joined before
        // decoding.
        if (type == "IDAT") z.insert(z.end(), d.begin() + at + 8, d.begin() + at + 8 + len);
        at += 12 + len;
    }
    EXPECT_EQ(order.front(), "IHDR");
    EXPECT_EQ(order.back(), "IEND");
    EXPECT_EQ((z.at(0) * 256 + z.at(1)) % 31, 0);  // zlib header check
    std::vector<std::uint8_t> raw;
    size_t at = 2;
    for (bool last = false; !last;) {
        // Bit 0 flags the final block and the next two bits give its type. Stored blocks end on a
        // byte boundary, so each header starts a fresh byte.
        last = z.at(at) & 1;
        EXPECT_EQ((z.at(at) >> 1) & 3, 0) << "only stored blocks are read here";
        // These lengths are little-endian, unlike PNG's own numbers, and the second is the
        // complement of the first.
        const unsigned len = z.at(at + 1) | (z.at(at + 2) << 8), nlen = z.at(at + 3) | (z.at(at + 4) << 8);
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        raw.insert(raw.end(), z.begin() + at + 5, z.begin() + at + 5 + len);
        at += 5 + len;
    }
    std::uint32_t a = 1, b = 0;
    // b must add the already updated a, so the order of the two assignments matters.
    for (auto v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    // After the last block, at points to the checksum that ends the stream.
    EXPECT_EQ(Be32(z, at), (b << 16) | a);
    const size_t channels = out.alpha ? 4 : 3;
    // Each row begins with one filter byte.
    const size_t stride = 1 + channels * size_t(out.width);
    EXPECT_EQ(raw.size(), stride * out.height);
    for (int y = 0; y < out.height; ++y) {
        EXPECT_EQ(raw.at(y * stride), 0);
        for (int x = 0; x < out.width; ++x) {
            const size_t p = y * stride + 1 + channels * x;
            Pixel px = Rgb(raw.at(p), raw.at(p + 1), raw.at(p + 2));
            if (out.alpha) px = (px & 0x00FFFFFFu) | (Pixel(raw.at(p + 3)) << 24);
            out.pixels.push_back(px);
        }
    }
    return out;
}

TEST(Png, RoundTrip) {
    // Large enough to need several stored blocks.
    Canvas c(200, 150, kFace);
    // The colours depend on x and y, so swapped channels or shifted rows would show in the
    // comparison.
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if ((x * 7 + y * 13) % 5 == 0) c.Put(x, y, Rgb(x, y, (x ^ y) & 0xFF), c.Bounds());
    const ReadBack back = ReadPng(EncodePng(c));
    EXPECT_EQ(back.width, 200);
    EXPECT_EQ(back.height, 150);
    EXPECT_EQ(back.pixels, c.pixels());

    const std::string path = testing::TempDir() + "trez_canvas_roundtrip.png";
    ASSERT_TRUE(c.SavePng(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(file, EncodePng(c));
    std::remove(path.c_str());

    EXPECT_FALSE(c.SavePng("/nonexistent-dir/x.png"));
}

TEST(Png, RoundTripKeepsTransparency) {
    Image img;
    img.width = 3;
    img.height = 2;
    // The fourth pixel has colour under zero alpha; it must come back unchanged, not cleared to 0.
    img.pixels = {Rgb(1, 2, 3), 0, Rgb(255, 0, 0), 0x00ABCDEFu, Rgb(0, 0, 0), Rgb(9, 8, 7)};
    const ReadBack back = ReadPng(EncodePngWithAlpha(img));
    EXPECT_TRUE(back.alpha);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.pixels, img.pixels);
}

}  // namespace
}  // namespace trez
