/*
 * Checks the drawn window frame in three steps that feed each other: a client size and scale are
 * laid out into rectangles, points are tested against those rectangles, and the same layout is
 * painted onto a canvas. The expected numbers are written out by hand, so a change to the frame's
 * geometry or colours must be made here too. Rectangles are half-open: left and top belong to
 * them, right and bottom do not.
 */
#include <gtest/gtest.h>

#include "platform/core/window_frame.h"

namespace trez {
namespace {

constexpr Pixel kFace = Rgb(212, 208, 200);
constexpr Pixel kMark = Rgb(1, 2, 3);  // stands for the client area's pixels

WindowParams Dialog(bool close_box, const char* caption = "Trezvanik sovi\xe9tique !") {
    WindowParams p;
    p.frame = FrameKind::Dialog;
    p.close_box = close_box;
    p.caption = caption;
    return p;
}

TEST(WindowFrame, LayOutIsTheClassicDialogFrameAtEveryScale) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // The client size passed in is already scaled. At scale 2 it is 448 wide, and borders of 6
        // on each side make the outer width 460.
        const DrawnFrame f = LayOutFrame(Dialog(true), 224 * scale, 92 * scale, scale);
        EXPECT_EQ(f.outer_width, (224 + 6) * scale);
        // The 25 extra rows are 3 of border, 18 of title bar, 1 between it and the client area,
        // and 3 of border below.
        EXPECT_EQ(f.outer_height, (92 + 25) * scale);
        EXPECT_EQ(f.client, (Rect{3 * scale, 22 * scale, 227 * scale, 114 * scale}));
        EXPECT_EQ(f.caption, (Rect{3 * scale, 3 * scale, 227 * scale, 21 * scale}));
        EXPECT_EQ(f.close_box, (Rect{209 * scale, 5 * scale, 225 * scale, 19 * scale}));
    }
    EXPECT_TRUE(LayOutFrame(Dialog(false), 224, 92, 1).close_box.Empty()) << "closing not offered: no box";
    // The frame kind wins over the close box flag: a borderless window has no box even when one is
    // requested.
    WindowParams about;
    about.frame = FrameKind::Borderless;
    about.close_box = true;
    const DrawnFrame none = LayOutFrame(about, 214, 152, 1);
    EXPECT_EQ(none.client, (Rect{0, 0, 214, 152}));
    EXPECT_TRUE(none.caption.Empty());
    EXPECT_TRUE(none.close_box.Empty());
}

TEST(WindowFrame, HitTestSendsEachSpotToItsPart) {
    const DrawnFrame f = LayOutFrame(Dialog(true), 224, 92, 1);
    const struct {
        int x, y;
        FramePart part;
    } cases[] = {
        {3, 22, FramePart::Client},     {226, 113, FramePart::Client}, {3, 3, FramePart::Caption},
        {208, 10, FramePart::Caption},  {209, 5, FramePart::CloseBox}, {224, 18, FramePart::CloseBox},
        {225, 10, FramePart::Caption},  {100, 21, FramePart::Border},  {0, 50, FramePart::Border},
        {229, 116, FramePart::Border},  {100, 2, FramePart::Border},
    };
    for (const auto& c : cases) EXPECT_EQ(HitFrame(f, c.x, c.y), c.part) << c.x << "," << c.y;
    // Without a close box, the spot it would cover belongs to the title bar.
    EXPECT_EQ(HitFrame(LayOutFrame(Dialog(false), 224, 92, 1), 215, 10), FramePart::Caption);
}

TEST(WindowFrame, PaintingLeavesTheClientAreaAndDrawsTheLooks) {
    const WindowParams p = Dialog(true);
    const DrawnFrame f = LayOutFrame(p, 224, 92, 1);
    auto paint = [&](bool active, bool pressed) {
        Canvas c(f.outer_width, f.outer_height, kMark);
        PaintFrame(c, f, p, 1, active, pressed);
        return c;
    };
    const Canvas active = paint(true, false);
    // Equality in both directions: a frame pixel left unpainted fails just as a client pixel
    // painted over does.
    for (int y = 0; y < active.height(); ++y)
        for (int x = 0; x < active.width(); ++x)
            ASSERT_EQ(active.At(x, y) == kMark, f.client.Contains(x, y)) << x << "," << y;
    EXPECT_EQ(active.At(0, 0), kFace);
    EXPECT_EQ(active.At(1, 1), Rgb(255, 255, 255));
    EXPECT_EQ(active.At(229, 116), Rgb(0, 0, 0));
    EXPECT_EQ(active.At(3, 3), Rgb(10, 36, 106));
    EXPECT_EQ(active.At(226, 3), Rgb(166, 202, 240));
    EXPECT_EQ(active.At(100, 21), kFace) << "the row between the title bar and the client area";
    int white = 0;
    // Stops at column 100, well short of the close box at 209, so its pixels cannot count as
    // caption text.
    for (int x = 3; x < 100; ++x)
        for (int y = 5; y < 19; ++y) white += active.At(x, y) == Rgb(255, 255, 255);
    EXPECT_GT(white, 40) << "the caption in white";

    const Canvas inactive = paint(false, false);
    EXPECT_EQ(inactive.At(3, 3), Rgb(128, 128, 128));
    // The close box pressed is another picture of the box, and only of it.
    const Canvas pressed = paint(true, true);
    int changed = 0;
    for (int y = 0; y < pressed.height(); ++y)
        for (int x = 0; x < pressed.width(); ++x)
            if (pressed.At(x, y) != active.At(x, y)) {
                ++changed;
                ASSERT_TRUE(f.close_box.Contains(x, y)) << x << "," << y;
            }
    // Without this, two identical pictures would pass the loop above.
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(paint(true, false).SavePng(TREZ_BINARY_DIR "/window_frame.png"));
}

TEST(WindowFrame, ACanvasOfAnotherSizeIsLeftAlone) {
    const DrawnFrame f = LayOutFrame(Dialog(false), 224, 92, 1);
    // The layout is 230 by 117, so this canvas does not match it, and not one pixel may change.
    Canvas c(10, 10, kMark);
    PaintFrame(c, f, Dialog(false), 1, true, false);
    for (Pixel px : c.pixels()) ASSERT_EQ(px, kMark);
}

}  // namespace
}  // namespace trez
