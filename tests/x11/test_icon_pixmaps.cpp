// The pictures the X11 backend hands to trays: scaling to a tray's size and
// the ARGB32 pixmaps of StatusNotifierItems.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/freedesktop/sni_tray.h"
#include "platform/x11/x11_backend.h"
#include "platform/freedesktop/tray_area.h"

namespace {

using trez::Image;
using trez::Pixel;
using trez::Rgb;
using trez::freedesktop::ScaleIcon;
using trez::freedesktop::SniTray;

// 32 x 32, each pixel's colour naming its place; columns from `clear_from`
// on are transparent.
Image Numbered(int clear_from = 32) {
    Image img;
    img.width = img.height = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) img.pixels.push_back(x >= clear_from ? 0 : Rgb(x * 8, y * 8, 0x40));
    return img;
}

TEST(IconScaling, WholeRatiosTakeTheSourcePixelAtTheCentre) {
    Image src = Numbered();
    Image half = ScaleIcon(src, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(half.At(x, y), src.At(2 * x + 1, 2 * y + 1)) << x << "," << y;
    Image twice = ScaleIcon(src, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(twice.At(x, y), src.At(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(ScaleIcon(src, 32), src);
}

TEST(IconScaling, OtherSizesAverageTheAreaAndKeepTransparencyOnOrOff) {
    // Opaque left of column 15: a target pixel is opaque when at least half
    // of the source area it covers is.
    Image src = Numbered(15);
    for (int side : {22, 24, 48}) {
        Image out = ScaleIcon(src, side);
        ASSERT_EQ(out.width, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                Pixel p = out.At(x, y);
                ASSERT_TRUE((p >> 24) == 0 || (p >> 24) == 0xFF);
                double x0 = x * 32.0 / side, w = 32.0 / side;
                bool opaque = std::clamp(15.0 - x0, 0.0, w) * 2 >= w;
                ASSERT_EQ((p >> 24) != 0, opaque) << side << ": " << x << "," << y;
            }
    }
    // A blend of neighbours, not a copy of one: at 24 target (1, 0) covers
    // source columns 1.33 .. 2.67.
    Image out = ScaleIcon(Numbered(), 24);
    EXPECT_GT((out.At(1, 0) >> 16) & 0xFF, 8u);
    EXPECT_LT((out.At(1, 0) >> 16) & 0xFF, 16u);
}

TEST(SniPixmaps, ArgbInNetworkByteOrder) {
    Image img;
    img.width = 2;
    img.height = 1;
    img.pixels = {Rgb(0x11, 0x22, 0x33), 0};
    EXPECT_EQ(SniTray::ArgbBytes(img), (std::vector<std::uint8_t>{0xFF, 0x11, 0x22, 0x33, 0, 0, 0, 0}));
}

TEST(SniPixmaps, TheTransparentIconStaysTransparentAtEverySize) {
    std::ifstream f(std::string(TREZ_SOURCE_DIR) + "/resources/Form8.ico", std::ios::binary);
    std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(f), {}};
    Image icon = trez::DecodeIco(data);
    for (int side : SniTray::kSizes) {
        auto bytes = SniTray::ArgbBytes(ScaleIcon(icon, side));
        ASSERT_EQ(bytes.size(), static_cast<size_t>(side) * side * 4);
        for (size_t i = 0; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i], 0) << side;
    }
}

}  // namespace
