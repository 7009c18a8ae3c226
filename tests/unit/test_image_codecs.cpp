// The icon and bitmap decoders, on hand-made files: what they read, and that
// anything malformed is refused with a message that says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using trez::Rgb;

void Put16(Bytes& b, size_t at, unsigned v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A 766-byte icon: every pixel index (x + y) % 16, mask set where `clear`
// says, with that pixel's colour zeroed as the format requires.
Bytes MakeIco(bool (*clear)(int x, int y) = [](int, int) { return false; }) {
    Bytes b(766, 0);
    Put16(b, 2, 1);
    Put16(b, 4, 1);
    b[6] = 32, b[7] = 32, b[8] = 16;
    Put32(b, 14, 744);
    Put32(b, 18, 22);
    Put32(b, 22, 40);
    Put32(b, 26, 32);
    Put32(b, 30, 64);
    Put16(b, 34, 1);
    Put16(b, 36, 4);
    Put32(b, 42, 640);
    for (int i = 0; i < 16; ++i) {  // palette: blue = index, green = 16 * index, red = 255 - index
        b[62 + i * 4] = static_cast<std::uint8_t>(i);
        b[62 + i * 4 + 1] = static_cast<std::uint8_t>(16 * i);
        b[62 + i * 4 + 2] = static_cast<std::uint8_t>(255 - i);
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const size_t row = 31 - y;
            const int index = clear(x, y) ? 0 : (x + y) % 16;
            b[126 + row * 16 + x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
            if (clear(x, y)) b[638 + row * 4 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    return b;
}

trez::Pixel PaletteColour(int i) { return Rgb(static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(i)); }

// A 24-bit bitmap whose pixel (x, y) (from the top) is (x, y, 7); height < 0 stores it top-down.
Bytes MakeBmp(int width, int height) {
    const int rows = height < 0 ? -height : height;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    Bytes b(54 + stride * rows, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    for (int y = 0; y < rows; ++y) {
        const size_t row = 54 + stride * (height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            b[row + x * 3] = 7;
            b[row + x * 3 + 1] = static_cast<std::uint8_t>(y);
            b[row + x * 3 + 2] = static_cast<std::uint8_t>(x);
        }
    }
    return b;
}

std::string IcoError(const Bytes& b) {
    try {
        trez::DecodeIco(b);
    } catch (const trez::InvalidGraphic& e) {
        return e.what();
    }
    return "(accepted)";
}

// The check made when a layout is loaded must refuse exactly what decoding
// would, with the same reason: the picture is decoded only when first shown.
std::string BmpError(const Bytes& b) {
    std::string checked = "(accepted)", decoded = "(accepted)";
    try {
        trez::CheckBmp(b);
    } catch (const trez::InvalidGraphic& e) {
        checked = e.what();
    }
    try {
        trez::DecodeBmp(b);
    } catch (const trez::InvalidGraphic& e) {
        decoded = e.what();
    }
    EXPECT_EQ(checked, decoded);
    return decoded;
}

TEST(IcoDecoder, ReadsRowsTopFirstThroughThePaletteAndMask) {
    const trez::Image img = trez::DecodeIco(MakeIco([](int x, int y) { return x < 3 && y > 28; }));
    ASSERT_EQ(img.width, 32);
    ASSERT_EQ(img.height, 32);
    EXPECT_EQ(img.At(0, 0), PaletteColour(0));
    EXPECT_EQ(img.At(1, 0), PaletteColour(1));     // low nibble
    EXPECT_EQ(img.At(5, 2), PaletteColour(7));
    EXPECT_EQ(img.At(31, 31), PaletteColour(14));  // first stored row, last byte
    EXPECT_EQ(img.At(0, 31), 0u);                  // masked: fully transparent
    EXPECT_EQ(img.At(2, 29), 0u);
    EXPECT_EQ(img.At(3, 29), PaletteColour(0));  // colour 0 without the mask bit stays opaque
    EXPECT_EQ(img.At(3, 29) >> 24, 0xFFu);
}

TEST(IcoDecoder, EveryTruncationIsRefused) {
    const Bytes good = MakeIco();
    ASSERT_NO_THROW(trez::DecodeIco(good));
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_THROW(trez::DecodeIco(cut), trez::InvalidGraphic) << n << " bytes";
    }
}

TEST(IcoDecoder, MalformedFieldsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        const char* reason;
    };
    const Case cases[] = {
        {"not an icon", [](Bytes& b) { Put16(b, 2, 2); }, "pas un fichier d'ic\xF4ne"},
        {"no image", [](Bytes& b) { Put16(b, 4, 0); }, "aucune image"},
        {"directory past the end", [](Bytes& b) { Put16(b, 4, 60); }, "tronqu\xE9"},
        {"offset past the end", [](Bytes& b) { Put32(b, 18, 800); }, "tronqu\xE9"},
        {"offset wraps around", [](Bytes& b) { Put32(b, 18, 0xFFFFFFF0u); }, "tronqu\xE9"},
        {"size past the end", [](Bytes& b) { Put32(b, 14, 745); }, "tronqu\xE9"},
        {"image smaller than its pixels", [](Bytes& b) { Put32(b, 14, 700); }, "il en faut 744"},
        {"image smaller than its header", [](Bytes& b) { Put32(b, 14, 20); }, "plus courte"},
        {"short info header", [](Bytes& b) { Put32(b, 22, 12); }, "en-t\xEAte d'image de 12"},
        {"huge info header", [](Bytes& b) { Put32(b, 22, 0x7FFFFFFF); }, "en-t\xEAte d'image"},
        {"width differs from directory", [](Bytes& b) { Put32(b, 26, 16); }, "annonce 32 x 32"},
        {"odd height", [](Bytes& b) { Put32(b, 30, 63); }, "impossibles"},
        {"negative width", [](Bytes& b) { Put32(b, 26, 0xFFFFFFE0u); }, "impossibles"},
        {"huge height", [](Bytes& b) { Put32(b, 30, 0x40000000); }, "impossibles"},
        {"two planes", [](Bytes& b) { Put16(b, 34, 2); }, "plans"},
        {"8 bits a pixel", [](Bytes& b) { Put16(b, 36, 8); }, "8 bits par pixel"},
        {"compressed", [](Bytes& b) { Put32(b, 38, 2); }, "compress\xE9" "e"},
        {"too many colours", [](Bytes& b) { Put32(b, 54, 17); }, "17 couleurs"},
        {"index outside a short palette", [](Bytes& b) { Put32(b, 54, 4); }, "hors de la palette"},
    };
    for (const Case& c : cases) {
        Bytes b = MakeIco();
        c.spoil(b);
        const std::string message = IcoError(b);
        EXPECT_NE(message.find("Ic\xF4ne non valide"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
}

TEST(BmpDecoder, ReadsBottomUpAndTopDownRowsWithPadding) {
    for (int height : {5, -5}) {
        const trez::Image img = trez::DecodeBmp(MakeBmp(3, height));  // 9 bytes a row, padded to 12
        ASSERT_EQ(img.width, 3);
        ASSERT_EQ(img.height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(img.At(x, y), Rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7))
                    << "height " << height << " at " << x << "," << y;
    }
}

TEST(BmpDecoder, PixelsMayStartAfterAColourTable) {
    Bytes b = MakeBmp(2, 2);
    b.insert(b.begin() + 54, 8, 0xEE);
    Put32(b, 10, 62);
    const trez::Image img = trez::DecodeBmp(b);
    EXPECT_EQ(img.At(1, 0), Rgb(1, 0, 7));
    EXPECT_EQ(img.At(0, 1), Rgb(0, 1, 7));
}

TEST(BmpDecoder, EveryTruncationIsRefused) {
    const Bytes good = MakeBmp(5, 4);
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_NE(BmpError(cut), "(accepted)") << n << " bytes";
    }
}

TEST(BmpDecoder, MalformedFieldsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        const char* reason;
    };
    const Case cases[] = {
        {"no signature", [](Bytes& b) { b[0] = 'P'; }, "signature"},
        {"core header", [](Bytes& b) { Put32(b, 14, 12); }, "en-t\xEAte d'image de 12"},
        {"header past the end", [](Bytes& b) { Put32(b, 14, 4000); }, "tronqu\xE9"},
        {"zero width", [](Bytes& b) { Put32(b, 18, 0); }, "impossibles"},
        {"zero height", [](Bytes& b) { Put32(b, 22, 0); }, "impossibles"},
        {"huge width", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }, "impossibles"},
        {"most negative height", [](Bytes& b) { Put32(b, 22, 0x80000000u); }, "impossibles"},
        {"wider than the data", [](Bytes& b) { Put32(b, 18, 6); }, "tronqu\xE9"},
        {"taller than the data", [](Bytes& b) { Put32(b, 22, 5); }, "tronqu\xE9"},
        {"two planes", [](Bytes& b) { Put16(b, 26, 2); }, "plans"},
        {"8 bits a pixel", [](Bytes& b) { Put16(b, 28, 8); }, "8 bits par pixel"},
        {"compressed", [](Bytes& b) { Put32(b, 30, 1); }, "compress\xE9" "e"},
        {"pixels past the end", [](Bytes& b) { Put32(b, 10, 60); }, "tronqu\xE9"},
        {"pixels far past the end", [](Bytes& b) { Put32(b, 10, 0xFFFFFFFFu); }, "tronqu\xE9"},
        {"pixels inside the headers", [](Bytes& b) { Put32(b, 10, 20); }, "dans les en-t\xEAtes"},
    };
    for (const Case& c : cases) {
        Bytes b = MakeBmp(5, 4);
        c.spoil(b);
        const std::string message = BmpError(b);
        EXPECT_NE(message.find("Image bitmap non valide"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
}

// Resizing: whole ratios take the nearest pixel exactly; other sizes average
// the covered area and keep transparency where most of it is transparent.
TEST(ResizeImage, WholeRatiosRepeatPixelsOthersAverage) {
    const trez::Pixel red = trez::Rgb(255, 0, 0), blue = trez::Rgb(0, 0, 255), clear = 0;
    trez::Image src{2, 2, {red, blue, clear, red}};

    trez::Image x3 = trez::ResizeImage(src, 6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(x3.At(x, y), src.At(x / 3, y / 3)) << x << "," << y;

    // Half of a 4x4 made of 2x2 blocks is the blocks themselves.
    EXPECT_EQ(trez::ResizeImage(trez::ResizeImage(src, 4, 4), 2, 2), src);

    // Whole reductions take the pixel at the centre, like the enlargements.
    EXPECT_EQ(trez::ResizeImage(src, 1, 1).At(0, 0), src.At(1, 1));

    // 3 -> 2: a pixel over one red and half a blue takes the colour of the
    // opaque part; one over mostly clear pixels stays clear.
    trez::Image mixed{3, 1, {red, blue, clear}};
    EXPECT_EQ(trez::ResizeImage(mixed, 2, 1).At(0, 0), trez::Rgb(170, 0, 85));
    trez::Image mostly_clear{3, 1, {clear, clear, red}};
    EXPECT_EQ(trez::ResizeImage(mostly_clear, 2, 1).At(0, 0), clear);

    // 2 -> 3 is no whole ratio: the middle pixel mixes both columns.
    trez::Image row{2, 1, {red, blue}};
    trez::Image three = trez::ResizeImage(row, 3, 1);
    EXPECT_EQ(three.At(0, 0), red);
    const trez::Pixel mid = three.At(1, 0);  // half and half, give or take rounding
    EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(mid & 0xFF), 128, 1);
    EXPECT_EQ(mid & 0xFF00FF00u, 0xFF000000u);
    EXPECT_EQ(three.At(2, 0), blue);

    EXPECT_EQ(trez::ResizeImage(src, 2, 2), src);
    EXPECT_TRUE(trez::ResizeImage(src, 0, 5).Empty());
    EXPECT_EQ(trez::ResizeImage(trez::Image{}, 3, 3).pixels, std::vector<trez::Pixel>(9, 0));
}

}  // namespace
