// The embedded artwork: file formats, the drawings' named features, and the
// photographs' margins.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/core/image.h"
#include "platform/core/resources.h"

namespace {

using trez::Image;
using trez::Pixel;

// Order matters here. RelatedIconsRepeatForm6AndAllOthersDiffer compares the first nine entries in
// pairs and leaves out the tenth, MAINICON, which must equal Form6 byte for byte. A new icon goes
// in before MAINICON, and the 9 in those loops rises with it.
const char* const kIcons[] = {"Form1", "Form2", "Form3", "Form4", "Form5",
                              "Form6", "Form7", "Form8", "about", "MAINICON"};

// Palette letters as in the icon maps: index order of the 16-colour palette.
constexpr char kLetters[] = "kmgonptserlybfaw";
// Red, green, blue, while the icon files store blue first. Entry i belongs to letter i of
// kLetters, so the two must keep the same order: entry 9, {255, 0, 0}, is 'r'.
constexpr std::uint8_t kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// Copies the resource into a vector so that tests can index it and compare two files with ==.
std::vector<std::uint8_t> Bytes(const std::string& file) {
    auto span = trez::FindResource(file);
    return {span.begin(), span.end()};
}

// Decodes afresh on each call. A loop over Icon(name).pixels still works, because binding the loop
// to a data member of the temporary Image keeps that Image alive until the loop ends.
Image Icon(const std::string& name) { return trez::DecodeIco(trez::FindResource(name + ".ico")); }
Image Picture(const std::string& name) { return trez::DecodeBmp(trez::FindResource(name + ".bmp")); }

// '.' for transparent, else the palette letter; '?' for a colour off the palette.
char Letter(Pixel p) {
    // The top byte must be looked at first and apart from the colour: an opaque black pixel is
    // 'k', and only this byte tells it from a transparent one.
    if (p >> 24 == 0) return '.';
    for (int i = 0; i < 16; ++i)
        if (p == trez::Rgb(kPalette[i][0], kPalette[i][1], kPalette[i][2])) return kLetters[i];
    // '?' is in none of the tables below, so a colour off the palette fails whichever check meets
    // it.
    return '?';
}

// Little-endian: the bytes E8 02 00 00 give 232 + 2 * 256 = 744. There is no bounds check, so
// callers assert the file's size before they read.
std::uint32_t U32(const std::vector<std::uint8_t>& b, size_t at) {
    // Only the top byte needs the cast. A byte is promoted to int, and one of 128 or more shifted
    // by 24 would not fit in a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
unsigned U16(const std::vector<std::uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Checks the raw bytes, not the decoded image, so a fault in the decoder cannot hide one in the
// file. The offsets run: directory from 0, bitmap header from 22, palette from 62, colour rows
// from 126, mask rows from 638.
TEST(ArtworkIcons, EveryIconHasTheExactFileLayout) {
    for (const char* name : kIcons) {
        SCOPED_TRACE(name);
        const auto b = Bytes(std::string(name) + ".ico");
        // 22 bytes of directory, 40 of header, 64 of palette, 512 of colour indices and 128 of
        // mask make 766. This must be an ASSERT, since the reads below go up to the last byte
        // unchecked; a wrong size ends the test, and later icons are not looked at.
        ASSERT_EQ(b.size(), 766u);
        EXPECT_EQ(U16(b, 0), 0u);
        EXPECT_EQ(U16(b, 2), 1u);
        EXPECT_EQ(U16(b, 4), 1u);
        EXPECT_EQ(b[6], 32);
        EXPECT_EQ(b[7], 32);
        EXPECT_EQ(b[8], 16);
        EXPECT_EQ(b[9], 0);
        EXPECT_EQ(U16(b, 10), 0u);  // planes
        EXPECT_EQ(U16(b, 12), 0u);  // bit count
        // The bitmap's length is the file less its directory: 766 - 22 = 744.
        EXPECT_EQ(U32(b, 14), 744u);
        // The bitmap starts right after the 6-byte directory header and its single 16-byte entry.
        EXPECT_EQ(U32(b, 18), 22u);
        EXPECT_EQ(U32(b, 22), 40u);
        EXPECT_EQ(U32(b, 26), 32u);
        // Twice the icon's height, because an icon's bitmap header counts the 32 colour rows and
        // the 32 mask rows together.
        EXPECT_EQ(U32(b, 30), 64u);
        EXPECT_EQ(U16(b, 34), 1u);
        EXPECT_EQ(U16(b, 36), 4u);
        EXPECT_EQ(U32(b, 38), 0u);
        // Colour rows and mask together: 32 * 16 + 32 * 4 = 640.
        EXPECT_EQ(U32(b, 42), 640u);
        // The four fields at 46, 50, 54 and 58. The third is the number of palette colours used,
        // where 0 means the full 16 of a 4-bit image.
        for (size_t at = 46; at < 62; at += 4) EXPECT_EQ(U32(b, at), 0u) << "header field at " << at;
        for (int i = 0; i < 16; ++i) {
            // A palette entry is blue, green, red and a zero byte, hence the indices 2, 1, 0 into
            // kPalette.
            EXPECT_EQ(b[62 + 4 * i], kPalette[i][2]) << "palette " << i;
            EXPECT_EQ(b[63 + 4 * i], kPalette[i][1]) << "palette " << i;
            EXPECT_EQ(b[64 + 4 * i], kPalette[i][0]) << "palette " << i;
            EXPECT_EQ(b[65 + 4 * i], 0) << "palette " << i;
        }
        // A set mask bit only ever covers colour 0: nothing inverts the screen.
        for (int row = 0; row < 32; ++row)
            for (int x = 0; x < 32; ++x) {
                // A mask row is 4 bytes with the leftmost pixel in the highest bit: row 1, x 10 is
                // bit 5 of byte 638 + 4 + 1 = 643. Rows are stored bottom-up, so row 0 is the
                // lowest of the picture.
                const bool masked = (b[638 + row * 4 + x / 8] >> (7 - x % 8)) & 1;
                // Two pixels share a byte, the left one in the high half: x 5 is the low half of
                // the row's byte 2.
                const int index = (b[126 + row * 16 + x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
                // On Windows, a masked pixel's colour is XORed with what lies behind it, so only
                // index 0 leaves the background as it was.
                if (masked) {
                    EXPECT_EQ(index, 0) << "stored row " << row << ", x " << x;
                }
            }
    }
}

TEST(ArtworkIcons, OpaqueBlackIsToldFromTransparentByTheMaskAlone) {
    int opaqueBlack = 0;
    for (const char* name : {"Form3", "Form4", "Form5", "Form6", "Form7"})
        for (Pixel p : Icon(name).pixels) opaqueBlack += p == trez::Rgb(0, 0, 0);
    // The sum runs over five icons, so it does not show that any single one has black; the next
    // line pins one pixel, inside the dark rectangle of Form4.
    EXPECT_GT(opaqueBlack, 50);
    EXPECT_EQ(Letter(Icon("Form4").At(20, 4)), 'k');
}

TEST(ArtworkIcons, RelatedIconsRepeatForm6AndAllOthersDiffer) {
    EXPECT_EQ(Bytes("MAINICON.ico"), Bytes("Form6.ico"));

    const Image form6 = Icon("Form6"), about = Icon("about");
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Columns 9 to 24 of "about" repeat columns 0 to 15 of Form6: x 9 shows column 0, x 24
            // shows column 15. Form6's right half, from column 16 on, must not appear.
            const Pixel expected = (x >= 9 && x < 25) ? form6.At(x - 9, y) : 0;
            ASSERT_EQ(about.At(x, y), expected) << x << "," << y;
        }

    // The bound 9 stops short of MAINICON, which would otherwise be found equal to Form6.
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j)
            EXPECT_NE(Bytes(std::string(kIcons[i]) + ".ico"), Bytes(std::string(kIcons[j]) + ".ico"))
                << kIcons[i] << " and " << kIcons[j];
}

TEST(ArtworkIcons, Form1IsExactlyItsThreeBands) {
    const Image img = Icon("Form1");
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Rows 19 to 31 match none of the bands below and keep this value, so they must be
            // transparent.
            char want = '.';
            // Paints over `want` where x falls in a stripe and leaves it alone elsewhere, so the
            // ground has to be set first. In the top band, start 3 with "yyo" gives 'y' at x 3 and
            // 4, 'o' at x 5.
            auto stripe = [&](std::initializer_list<int> starts, const char* colours) {
                for (int s : starts)
                    if (x >= s && x < s + static_cast<int>(std::string(colours).size())) want = colours[x - s];
            };
            if (y <= 5) {
                want = 'a';
                stripe({3, 8, 22, 27}, "yyo");
            } else if (y <= 13) {
                // The ground is a checkerboard: in row 6, x 0 is 'a' and x 1 is 'b', and the next
                // row swaps them.
                want = (x + y) % 2 == 0 ? 'a' : 'b';
                stripe({5, 16}, "yyyoy");
            } else if (y <= 18) {
                want = (x + y) % 2 == 0 ? 'n' : 'g';
                stripe({3, 24}, "yrrry");
            }
            EXPECT_EQ(Letter(img.At(x, y)), want) << x << "," << y;
        }
}

TEST(ArtworkIcons, Form8AndTheRestOfTheAboutIconAreTransparent) {
    for (Pixel p : Icon("Form8").pixels) ASSERT_EQ(p, 0u);
    const Image about = Icon("about");
    // Columns 0, 25 and 31 lie outside the copy of Form6; column 9 lies inside but shows Form6's
    // empty column 0.
    for (int y = 0; y < 32; ++y)
        for (int x : {0, 9, 25, 31}) EXPECT_EQ(about.At(x, y), 0u) << x << "," << y;
}

// Rows y0..y1 read `pattern` from column x0 on, one letter a pixel.
struct RowPattern {
    const char* icon;
    // Both rows are included. The order is x0, y0, y1, unlike Region and Box below, which give x0,
    // x1, y0, y1.
    int x0, y0, y1;
    // A '.' demands a transparent pixel; it is not a wildcard.
    const char* pattern;
};

// Dots at both ends of a pattern pin its width: ".rrwwrr." from x 18 wants red at 19-20 and 23-24,
// white at 21-22, and nothing drawn at 18 and 25. Patterns must end by column 31.
const RowPattern kPatterns[] = {
    // Form2: striped ribbon, transparent gap, yellow stripe red at its top
    {"Form2", 0, 0, 0, "wwrwrywrwr.rr"},
    {"Form2", 0, 1, 16, "wwrwrywrwr.yy"},
    {"Form2", 9, 21, 24, "w"},  // white streak, x 9
    {"Form2", 17, 0, 10, "rrrrwwrrrrr"},
    {"Form2", 18, 15, 16, ".rrwwrr."},
    {"Form2", 21, 17, 17, ".y."},
    {"Form2", 21, 18, 18, ".e."},
    {"Form2", 28, 0, 0, "...r"},
    {"Form2", 28, 1, 8, "...m"},
    {"Form2", 28, 9, 9, "...e"},
    {"Form2", 28, 10, 10, "...s"},
    {"Form2", 29, 11, 31, "..."},
    // Form3: maroon-green-maroon ribbon narrowing, purple ribbon in steps
    {"Form3", 1, 0, 10, ".mmmgggggggmmm."},
    {"Form3", 4, 14, 14, ".ggggggg."},
    {"Form3", 5, 15, 16, ".ggggg."},
    {"Form3", 16, 0, 2, ".ppppppppppppp."},
    {"Form3", 17, 3, 4, ".ppppppppppp."},
    {"Form3", 18, 5, 6, ".ppppppppp."},
    {"Form3", 19, 7, 8, ".ppppppp."},
    {"Form3", 20, 9, 9, ".ppppp."},
    {"Form3", 22, 22, 25, "kkk"},
    {"Form3", 21, 23, 24, "kkkkk"},
    // Form4: aqua ribbon rounding off, clasp open in the middle, dark rectangle
    {"Form4", 1, 0, 3, ".aaaaaaaaaaaaa."},
    {"Form4", 4, 6, 6, ".aaaaaaa."},
    {"Form4", 4, 7, 7, ".yyyyyyy."},
    {"Form4", 4, 8, 8, ".yy...yy."},
    {"Form4", 9, 27, 27, "b"},
    {"Form4", 16, 0, 0, ".mmmmmmmmmmmmm."},
    {"Form4", 17, 1, 8, "mkkkkkkkkkk"},
    {"Form4", 17, 9, 9, "mkeeeeeeeeek"},
    {"Form4", 15, 16, 16, "......yyyyy......"},
    {"Form4", 15, 20, 20, ".y"},
    {"Form4", 30, 20, 25, "y."},
    {"Form4", 15, 29, 29, "......yyyyy......"},
    {"Form4", 15, 30, 31, "................."},
    // Form5: black-and-white ribbon, teal corners, red star, navy-red-navy
    {"Form5", 0, 0, 12, ".kkwwkkkwwkk.."},
    {"Form5", 0, 15, 15, "tttwwkkkwwtttt"},
    {"Form5", 4, 16, 16, ".kkk."},
    {"Form5", 5, 17, 17, ".k."},
    {"Form5", 5, 18, 18, ".r."},
    {"Form5", 0, 22, 22, "rrrrrrrrrrrrr."},
    {"Form5", 1, 29, 29, ".r.......r."},
    {"Form5", 0, 30, 31, ".............."},
    {"Form5", 14, 0, 12, ".nnnnnrrrrrrnnnnn."},
    {"Form5", 14, 16, 16, "......yyyyyy......"},
    {"Form5", 20, 23, 24, "yyyyyy"},
    {"Form5", 17, 23, 24, "yo"},
    {"Form5", 27, 23, 24, "oy"},
    // Form6: navy ribbon with black stripes to a point, cross tips, striped ribbon
    {"Form6", 0, 0, 5, ".nnknnnnknnnnknn."},
    {"Form6", 2, 7, 7, ".knnnnknnnnk."},
    {"Form6", 5, 10, 10, ".nnknn."},
    {"Form6", 8, 13, 14, "."},
    {"Form6", 8, 17, 17, "e"},
    {"Form6", 8, 31, 31, "e"},
    {"Form6", 0, 24, 24, ".e"},
    {"Form6", 15, 24, 24, "e."},
    {"Form6", 16, 0, 18, ".wwwmmmwwwmmmwww"},
    {"Form6", 17, 19, 19, ".oyoyoyoyoyoyo."},
    {"Form6", 17, 20, 20, ".yoyoyoyoyoyoy."},
    // Form7: navy-white-red ribbon, maroon-green-maroon narrowing with a white pixel
    {"Form7", 1, 0, 17, ".nnnnwwwrrrr."},
    {"Form7", 15, 0, 10, ".mmmgggggggggmmm."},
    {"Form7", 20, 15, 15, ".ggwgg."},
    {"Form7", 17, 17, 17, "w"},
    {"Form7", 29, 17, 17, "w"},
    {"Form7", 17, 29, 29, "w"},
    {"Form7", 29, 29, 29, "w"},
    {"Form7", 20, 23, 23, "k"},
    {"Form7", 26, 23, 23, "k"},
    {"Form7", 23, 20, 20, "k"},
    {"Form7", 23, 26, 26, "k"},
    {"Form7", 24, 21, 21, "b"},
};

TEST(ArtworkIcons, NamedStripesAndPixelsAreExact) {
    for (const RowPattern& c : kPatterns) {
        const Image img = Icon(c.icon);
        const std::string pattern = c.pattern;
        for (int y = c.y0; y <= c.y1; ++y) {
            std::string got;
            // The row is gathered into a string before comparing, so that a failure prints the
            // whole stretch beside the wanted one.
            for (size_t i = 0; i < pattern.size(); ++i) got += Letter(img.At(c.x0 + static_cast<int>(i), y));
            EXPECT_EQ(got, pattern) << c.icon << " row " << y << " from x " << c.x0;
        }
    }
}

// Every pixel in the box is one of `only` ('.' allows transparent), and
// every colour in `must` occurs there.
struct Region {
    const char* icon;
    int x0, x1, y0, y1;
    const char* only;
    // Letters here must also be in `only`, or the region can never pass. Those in `only` alone are
    // allowed but not required.
    const char* must;
};

// A '.' in the last column requires at least one transparent pixel in the box, as for Form5's
// star, so a solid block of the right colour fails.
const Region kRegions[] = {
    {"Form2", 0, 12, 17, 18, "yrws", "yrws"},        // clasp
    {"Form2", 1, 12, 19, 30, "rmoyw.", "rmoyw"},     // round medal
    {"Form2", 15, 16, 0, 9, "y.", "y."},             // broken yellow edge
    {"Form2", 20, 23, 19, 31, "moyrsek", "mok"},     // upright of the cross
    {"Form2", 15, 28, 24, 27, "moyrsek", "moyrse"},  // cross-bar
    {"Form3", 2, 14, 11, 13, "mg.", "mg"},
    {"Form3", 6, 10, 17, 19, "y.", "y"},             // ring
    {"Form3", 3, 14, 20, 31, "wseyrmko.", "wseyrmko"},  // star
    {"Form3", 20, 27, 10, 16, "yroms.", "yroms"},    // crown
    {"Form3", 16, 29, 17, 30, "wsyk.", "wsyk"},
    {"Form4", 5, 12, 9, 16, "rymow.", "rymow"},      // ring
    {"Form4", 4, 14, 17, 30, "wseyrb.", "wseyrb"},   // star
    {"Form4", 29, 29, 1, 8, "km", "m"},
    {"Form4", 18, 29, 10, 11, "mro", "mro"},
    {"Form4", 22, 24, 12, 15, "ywos.", "ywos"},      // link
    {"Form4", 22, 24, 17, 28, "rm", "rm"},           // cross upright
    {"Form4", 17, 29, 21, 24, "rm", "rm"},           // cross-bar
    {"Form5", 0, 13, 13, 14, "tkw", "tkw"},
    {"Form5", 0, 12, 18, 29, "r.", "r."},            // star
    {"Form5", 15, 30, 13, 15, "nr.", "nr."},
    {"Form5", 15, 30, 17, 31, "yo.", "yo"},          // disc
    {"Form6", 4, 12, 11, 16, "yo.", "yo"},           // oval ring
    {"Form6", 5, 11, 17, 20, "nbe.", "nbe"},         // cross arms
    {"Form6", 5, 11, 28, 31, "nbe.", "nbe"},
    {"Form6", 1, 4, 21, 27, "nbe.", "nbe"},
    {"Form6", 12, 15, 21, 27, "nbe.", "nbe"},
    {"Form6", 7, 9, 22, 26, "os", "os"},             // disc
    {"Form6", 19, 29, 21, 31, "oys.", "oys"},        // gold medal
    {"Form7", 3, 11, 18, 19, "yo.", "yo."},          // loops
    {"Form7", 1, 13, 20, 31, "yow.", "yow"},
    {"Form7", 16, 30, 16, 31, "wyokb.", "wyokb"},
};

TEST(ArtworkIcons, MedalBodiesUseOnlyTheirNamedColours) {
    for (const Region& c : kRegions) {
        const Image img = Icon(c.icon);
        std::set<char> seen;
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) {
                const char l = Letter(img.At(x, y));
                // Recorded before the check, so `seen` also holds letters that are not allowed.
                seen.insert(l);
                EXPECT_NE(std::string(c.only).find(l), std::string::npos)
                    << c.icon << " has '" << l << "' at " << x << "," << y;
            }
        for (const char* m = c.must; *m; ++m)
            EXPECT_TRUE(seen.count(*m)) << c.icon << " lacks '" << *m << "' in x " << c.x0 << "-" << c.x1 << ", rows "
                                        << c.y0 << "-" << c.y1;
    }
}

TEST(ArtworkIcons, SinglePixelsOccurOnce) {
    auto count = [](const char* icon, char letter) {
        int n = 0;
        for (Pixel p : Icon(icon).pixels) n += Letter(p) == letter;
        return n;
    };
    // kPatterns fixes where this pixel is, at x 9, y 27; the count shows there is no second one.
    EXPECT_EQ(count("Form4", 'b'), 1);
    EXPECT_EQ(count("Form7", 'b'), 1);
    int black = 0;  // the one black pixel of Form2's cross
    const Image form2 = Icon("Form2");
    // Only the box round the cross is counted. kRegions requires a 'k' in columns 20 to 23, so the
    // single black pixel must lie there.
    for (int y = 19; y < 32; ++y)
        for (int x = 15; x < 29; ++x) black += Letter(form2.At(x, y)) == 'k';
    EXPECT_EQ(black, 1);
}

struct Box {
    // Both ends are included, so a single column has x0 equal to x1.
    int x0, x1, y0, y1;
};
struct Outline {
    const char* icon;
    std::vector<Box> boxes;
};

// Nothing is drawn outside the named ribbons, links and medals.
TEST(ArtworkIcons, PlacesNotNamedAreTransparent) {
    // The check goes one way: a box allows drawing but does not require it, which is left to
    // kPatterns and kRegions. Boxes may overlap, and an empty list, as for Form8, means that no
    // pixel may be drawn.
    const Outline outlines[] = {
        {"Form1", {{0, 31, 0, 18}}},
        {"Form2", {{0, 12, 0, 18}, {1, 12, 19, 30}, {15, 27, 0, 16}, {22, 22, 17, 18}, {20, 23, 19, 31},
                   {15, 28, 24, 27}, {31, 31, 0, 10}}},
        {"Form3", {{2, 14, 0, 16}, {6, 10, 17, 19}, {3, 14, 20, 31}, {17, 29, 0, 9}, {20, 27, 10, 16},
                   {16, 29, 17, 30}}},
        {"Form4", {{2, 14, 0, 8}, {5, 12, 9, 16}, {4, 14, 17, 30}, {17, 29, 0, 11}, {22, 24, 12, 15},
                   {21, 25, 16, 29}, {16, 30, 20, 25}}},
        {"Form5", {{0, 13, 0, 17}, {0, 12, 18, 29}, {15, 30, 0, 16}, {15, 30, 17, 31}}},
        {"Form6", {{1, 15, 0, 10}, {4, 12, 11, 16}, {1, 15, 17, 31}, {17, 31, 0, 18}, {18, 30, 19, 20},
                   {19, 29, 21, 31}}},
        {"Form7", {{2, 12, 0, 17}, {3, 5, 18, 19}, {9, 11, 18, 19}, {1, 13, 20, 31}, {16, 30, 0, 15},
                   {16, 30, 16, 31}}},
        {"Form8", {}},
        {"about", {{10, 24, 0, 31}}},
    };
    for (const Outline& o : outlines) {
        const Image img = Icon(o.icon);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                bool named = false;
                for (const Box& b : o.boxes) named |= x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
                if (!named) {
                    EXPECT_EQ(img.At(x, y), 0u) << o.icon << " draws at " << x << "," << y;
                }
            }
    }
}

struct PictureSpec {
    const char* name;
    int width, height;
    // Header and padded rows: a row of 191 pixels takes 573 bytes, padded to 576, and 75 * 576 +
    // 54 = 43254. It changes with the width or height.
    size_t fileSize;
    // Margins as boxes, which may overlap at the corners; they must stay inside width and height.
    std::vector<Box> blank;
};

const PictureSpec kPictures[] = {
    {"Image7", 191, 75, 43254, {{0, 1, 0, 74}, {190, 190, 0, 74}, {0, 190, 70, 74}}},
    {"Image1", 75, 73, 16698, {{0, 5, 0, 72}, {69, 74, 0, 72}, {0, 74, 67, 72}}},
    {"Image2", 68, 72, 14742, {{0, 2, 0, 71}, {59, 67, 0, 71}, {0, 67, 0, 1}, {0, 67, 68, 71}}},
};

// Needs 240 or more in all three channels: (240, 240, 240) passes, (239, 255, 255) does not. The
// top byte is ignored.
bool NearWhite(Pixel p) { return ((p >> 16) & 0xFF) >= 240 && ((p >> 8) & 0xFF) >= 240 && (p & 0xFF) >= 240; }

TEST(ArtworkPictures, FileLayoutSizeAndBlankMargins) {
    for (const PictureSpec& spec : kPictures) {
        SCOPED_TRACE(spec.name);
        const auto b = Bytes(std::string(spec.name) + ".bmp");
        ASSERT_EQ(b.size(), spec.fileSize);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), spec.fileSize);
        // The pixels follow the 14-byte file header and the 40-byte bitmap header.
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(static_cast<int>(U32(b, 18)), spec.width);
        EXPECT_EQ(static_cast<int>(U32(b, 22)), spec.height);  // positive: bottom-up
        EXPECT_EQ(U16(b, 26), 1u);
        EXPECT_EQ(U16(b, 28), 24u);
        EXPECT_EQ(U32(b, 30), 0u);
        EXPECT_EQ(U32(b, 46), 0u);  // no colour table

        const Image img = Picture(spec.name);
        // Asserted before the loops, whose boxes are laid out for exactly this size.
        ASSERT_EQ(img.width, spec.width);
        ASSERT_EQ(img.height, spec.height);
        for (const Box& m : spec.blank)
            for (int y = m.y0; y <= m.y1; ++y)
                for (int x = m.x0; x <= m.x1; ++x)
                    EXPECT_TRUE(NearWhite(img.At(x, y))) << "not blank at " << x << "," << y;
    }
}

TEST(ArtworkPictures, LookLikePhotographsOnWhite) {
    for (const PictureSpec& spec : kPictures) {
        const Image img = Picture(spec.name);
        std::set<Pixel> colours(img.pixels.begin(), img.pixels.end());
        EXPECT_GE(colours.size(), 2000u) << spec.name;
        int white = 0;
        for (Pixel p : img.pixels) white += NearWhite(p);
        // More than a quarter must be near white: of Image1's 75 * 73 = 5475 pixels, at least
        // 1369.
        EXPECT_GT(white * 4, static_cast<int>(img.pixels.size())) << spec.name << " is not on a white ground";
    }
}

TEST(ArtworkPictures, TopPictureHoldsSixSeparateMedals) {
    const Image img = Picture("Image7");
    // A single pixel that is not near white makes the column count as drawn.
    auto columnBlank = [&](int x) {
        for (int y = 0; y < img.height; ++y)
            if (!NearWhite(img.At(x, y))) return false;
        return true;
    };
    auto columnsDrawn = [&](int x0, int x1) {
        int drawn = 0;
        for (int x = x0; x <= x1; ++x) drawn += !columnBlank(x);
        return drawn;
    };
    struct Span {
        int x0, x1;
    };
    // First and last column of each medal, left to right, both included.
    const Span medals[] = {{2, 30}, {34, 62}, {67, 94}, {97, 126}, {129, 155}, {158, 188}};
    for (size_t i = 0; i < 6; ++i) {
        // Every column strictly between the two edges must be drawn: for medal 0, columns 3 to 29,
        // which is 30 - 2 - 1 = 27. The edge columns themselves are not checked.
        EXPECT_EQ(columnsDrawn(medals[i].x0 + 1, medals[i].x1 - 1), medals[i].x1 - medals[i].x0 - 1) << "medal " << i;
        if (i + 1 < 6) {
            // At least one column of the gap must be blank: between medals 0 and 1 lie columns 31
            // to 33, so fewer than 3 may be drawn.
            EXPECT_LT(columnsDrawn(medals[i].x1 + 1, medals[i + 1].x0 - 1), medals[i + 1].x0 - medals[i].x1 - 1)
                << "medals " << i << " and " << i + 1 << " touch";
        }
        // each medal hangs from the top: its ribbon reaches row 0
        bool ribbon = false;
        // Four columns are left off at either side, so for medal 0 only a mark in columns 6 to 26
        // of the top row counts.
        for (int x = medals[i].x0 + 4; x <= medals[i].x1 - 4; ++x) ribbon |= !NearWhite(img.At(x, 0));
        EXPECT_TRUE(ribbon) << "medal " << i;
    }
}

}  // namespace
