#include "platform/wayland/buffer_fit.h"

#include <gtest/gtest.h>

using trez::wayland::BufferFit;
using trez::wayland::FitBuffer;

TEST(BufferFit, Cases) {
    struct Case {
        int width, height, scale;
        BufferFit want;
    };
    const Case cases[] = {
        {224, 92, 120, {224, 92, 224, 92, 1, false}},
        {448, 184, 240, {448, 184, 224, 92, 2, false}},
        // An odd size at a whole scale: padded, not shown at scale 1.
        {428, 1, 240, {428, 2, 214, 1, 2, false}},
        {0, 0, 240, {2, 2, 1, 1, 2, false}},
        // Fractional: the size the compositor shows, rounded half away
        // from zero, is the buffer's.
        {336, 138, 180, {336, 138, 224, 92, 1, true}},
        {345, 142, 180, {345, 143, 230, 95, 1, true}},
        {100, 101, 150, {100, 101, 80, 81, 1, true}},
        // Rounding up shows a picture a whole pixel of the surface smaller.
        {2, 2, 210, {2, 2, 1, 1, 1, true}},
    };
    for (const Case& c : cases) {
        const BufferFit f = FitBuffer(c.width, c.height, c.scale);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        EXPECT_EQ(f.buffer_width, c.want.buffer_width);
        EXPECT_EQ(f.buffer_height, c.want.buffer_height);
        EXPECT_EQ(f.logical_width, c.want.logical_width);
        EXPECT_EQ(f.logical_height, c.want.logical_height);
        EXPECT_EQ(f.buffer_scale, c.want.buffer_scale);
        EXPECT_EQ(f.viewport, c.want.viewport);
    }
}

TEST(BufferFit, NothingStretchedAndLessThanAPixelOfPadding) {
    for (int scale : {130, 150, 175, 180, 210, 240, 270, 360, 480})
        for (int size = 1; size <= 700; ++size) {
            const BufferFit f = FitBuffer(size, 1, scale);
            // The compositor shows the surface at its size times the scale,
            // rounded half away from zero: exactly the buffer's pixels.
            const long long shown = f.viewport ? (f.logical_width * 2LL * scale + 120) / 240
                                               : static_cast<long long>(f.logical_width) * f.buffer_scale;
            ASSERT_EQ(shown, f.buffer_width) << size << " at " << scale;
            ASSERT_GE(f.buffer_width, size) << size << " at " << scale;
            // Padding of less than one of the surface's pixels.
            ASSERT_LT((f.buffer_width - size) * 120LL, scale) << size << " at " << scale;
        }
}
