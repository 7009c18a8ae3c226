/*
 * Checks how a requested face name and height become a font, and what that font measures and
 * draws. Most tests go through the shared cache of Font::Get; those about library loading build
 * their own FreeTypeText, so they can name the libraries and do not depend on fonts opened
 * earlier. The expected numbers belong to the bundled bitmap face and to DejaVu Sans, the
 * fallback, which must therefore be installed. Further tests cover the encoded answer of the font
 * search, including one cut short, and the conversion from Windows-1252 to Unicode and UTF-8.
 */
#include <dlfcn.h>

#include <algorithm>
#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/fonts/freetype/freetype_font.h"
#include "platform/core/widgets.h"

namespace trez {
namespace {

constexpr Pixel kWhite = Rgb(255, 255, 255);
constexpr Pixel kBlack = Rgb(0, 0, 0);

std::shared_ptr<const Font> SansSerif(int height = -11) { return Font::Get({"MS Sans Serif", height}); }

TEST(Font, BitmapFaceMetricsAndWidth) {
    auto f = SansSerif();
    EXPECT_EQ(f->FaceName(), "MS Sans Serif");
    EXPECT_FALSE(f->IsFallback());
    EXPECT_EQ(f->CellHeight(), 13);
    EXPECT_EQ(f->Ascent(), 11);
    EXPECT_EQ(f->TextWidth("Trezvanik sovi\xe9tique !"), 104);
    EXPECT_EQ(f->TextWidth(""), 0);
    // Widths simply add up: this face has no kerning between letters.
    EXPECT_EQ(f->TextWidth("ab"), f->TextWidth("a") + f->TextWidth("b"));
}

// A negative height asks for a character height, a positive one for the whole cell. The strikes
// have cells of 13, 16 and 20 for characters of 11, 13 and 16, and the largest that does not
// exceed the request is taken: -12 gives 13, and so does 15. Bigger requests multiply a strike:
// -40 takes three times the 13-pixel one, 39, with a cell of 3 * 16 = 48. At -200 the limit of
// eight gives 8 * 20 = 160.
TEST(Font, BitmapFaceTakesTheStrikeThatFits) {
    struct Case {
        int height, cell;
    } cases[] = {
        {-11, 13}, {-12, 13}, {-13, 16}, {-16, 20},             // character heights
        {-22, 26}, {-26, 32}, {-40, 48},                        // whole multiples of a strike
        {-200, 160},                                            // no more than eight times
        {-8, 13},                                               // smaller than any strike
        {13, 13},  {15, 13},  {16, 16}, {20, 20},               // cell heights
        {0, 13},                                                // the default size
    };
    for (const auto& c : cases) {
        auto f = SansSerif(c.height);
        EXPECT_EQ(f->CellHeight(), c.cell) << "lfHeight " << c.height;
        EXPECT_FALSE(f->IsFallback());
    }
}

// A strike at twice its size is the same text with every dot doubled, on
// the same baseline: nothing blurred, nothing shifted.
TEST(Font, DoubledStrikeIsTheTextDotForDot) {
    auto small = SansSerif(-11), big = SansSerif(-22);
    const std::string_view text = "Trezvanik sovi\xe9tique !";
    ASSERT_EQ(big->Ascent(), 2 * small->Ascent());
    ASSERT_EQ(big->TextWidth(text), 2 * small->TextWidth(text));
    // Canvas and starting x are doubled along with the font, so pixel (x, y) of the big picture
    // must equal (x / 2, y / 2) of the small one, margins included.
    Canvas a(110, 14, kWhite), b(220, 28, kWhite);
    small->DrawText(a, 1, 0, text, kBlack, a.Bounds());
    big->DrawText(b, 2, 0, text, kBlack, b.Bounds());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) ASSERT_EQ(b.At(x, y), a.At(x / 2, y / 2)) << x << "," << y;
}

TEST(Font, CachedPerSpec) {
    // Comparing shared pointers compares addresses, so this asks for the very same object and not
    // merely an equal font.
    EXPECT_EQ(SansSerif(-11), SansSerif(-11));
    EXPECT_NE(SansSerif(-11), SansSerif(-13));
}

TEST(Font, CacheKeepsTheMostRecentlyUsedWithinItsBound) {
    // Holding this font keeps its address from being reused, so a later match proves that the
    // cache handed back the same object instead of opening the face anew.
    auto kept = SansSerif(-11);
    // A weak pointer, since a shared one would itself keep the font alive and expired() could
    // never become true.
    std::weak_ptr<const trez::Font> dropped = SansSerif(-200);
    // Many heights, the first one asked for again between each.
    for (int h = 1; h <= 3 * static_cast<int>(trez::kFontCacheSize); ++h) {
        EXPECT_EQ(SansSerif(-11), kept) << h;
        // Each height is a spec of its own, although the drawn size is capped, so three times the
        // cache's size in new entries passes through and pushes out what is not asked for again.
        SansSerif(-200 - h);
    }
    EXPECT_TRUE(dropped.expired()) << "a font not asked for again leaves the cache";
    EXPECT_EQ(SansSerif(-11), kept);
}

TEST(Font, BitmapGlyphsLandInsideTheCell) {
    auto f = SansSerif();
    Canvas c(120, 30, kWhite);
    const int x = 5, y = 7;
    f->DrawText(c, x, y, "Trezvanik sovi\xe9tique !", kBlack, c.Bounds());
    int dark = 0;
    for (int py = 0; py < c.height(); ++py) {
        for (int px = 0; px < c.width(); ++px) {
            const Pixel p = c.At(px, py);
            ASSERT_TRUE(p == kWhite || p == kBlack) << "monochrome face blended at " << px << "," << py;
            if (p != kBlack) continue;
            ++dark;
            EXPECT_GE(py, y);
            // 13 is the cell height and 104 the width of this text, both measured in the first
            // test.
            EXPECT_LT(py, y + 13);
            EXPECT_GE(px, x);
            EXPECT_LT(px, x + 104);
        }
    }
    // The bounds above hold trivially if nothing is drawn; this makes sure there was ink to check.
    EXPECT_GT(dark, 100);

    // The accent of É fills the top row of the cell and the tail of g its
    // bottom row: the glyphs sit on the baseline, neither higher nor lower.
    Canvas d(30, 20, kWhite);
    f->DrawText(d, 0, 3, "\xc9g", kBlack, d.Bounds());
    auto rowHasInk = [&](int row) {
        for (int px = 0; px < d.width(); ++px)
            if (d.At(px, row) == kBlack) return true;
        return false;
    };
    // Drawn at y = 3, the 13-row cell covers rows 3 to 15, so rows 2 and 16 just outside must stay
    // blank.
    EXPECT_FALSE(rowHasInk(2));
    EXPECT_TRUE(rowHasInk(3));
    EXPECT_TRUE(rowHasInk(3 + 12));
    EXPECT_FALSE(rowHasInk(3 + 13));
}

TEST(Font, MissingFaceFallsBackAtTheSameHeight) {
    auto f = Font::Get({"Cyrillic", -13});
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsFallback());
    EXPECT_EQ(f->FaceName(), "DejaVu Sans");
    EXPECT_EQ(f->CellHeight(), 15);
    EXPECT_EQ(f->Ascent(), 12);
    EXPECT_GT(f->TextWidth("Ia proksimititski adekwat clik."), 150);
    // Positive heights ask for the whole cell.
    EXPECT_EQ(Font::Get({"Cyrillic", 15})->CellHeight(), 15);
}

TEST(Font, InstalledFamilyIsNoFallback) {
    // The lower-case request finds the family all the same, and FaceName gives the family's own
    // spelling.
    auto f = Font::Get({"dejavu sans", -13});
    EXPECT_FALSE(f->IsFallback());
    EXPECT_EQ(f->FaceName(), "DejaVu Sans");
    EXPECT_EQ(f->CellHeight(), 15);
}

TEST(Font, MissingBitmapFileFallsBack) {
    // The bitmap face's file is a parameter here, so its absence can be tried without touching the
    // real one.
    auto f = OpenFont({"MS Sans Serif", -11}, "/nonexistent/ms_sans_serif.ttf");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsFallback());
    EXPECT_NE(f->FaceName(), "MS Sans Serif");
    EXPECT_EQ(f->CellHeight(), 13);  // DejaVu Sans at an 11-pixel em
}

TEST(Font, ExtremeHeightsDoNotFail) {
    for (int h : {-100000, 100000, 1, -1}) {
        auto f = Font::Get({"Cyrillic", h});
        EXPECT_GT(f->CellHeight(), 0) << h;
        Canvas c(40, 40, kWhite);
        f->DrawText(c, 0, 0, "Ab", kBlack, c.Bounds());
    }
}

TEST(Font, ScalableFallbackBlendsOverTheCanvas) {
    auto f = Font::Get({"Cyrillic", -13});
    // A background with no green or blue leaves red as the one channel that can vary: 0 is full
    // ink, 200 untouched, anything between a blended edge.
    const Pixel red = Rgb(200, 0, 0);
    Canvas c(60, 20, red);
    f->DrawText(c, 2, 2, "soviet", kBlack, c.Bounds());
    int solid = 0, partial = 0;
    for (Pixel p : c.pixels()) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        ASSERT_EQ(g, 0);  // only ever between the red below and the black text
        ASSERT_EQ(b, 0);
        ASSERT_LE(r, 200);
        if (r == 0) ++solid;
        if (r > 0 && r < 200) ++partial;
    }
    EXPECT_GT(solid, 10);
    EXPECT_GT(partial, 10);  // antialiased edges
}

// Start-up links neither text library: FreeType is loaded for the first
// font; fontconfig only in the child that searches, never here.
TEST(Font, FontconfigIsNeverLoadedHere) {
    FreeTypeText text("libfreetype.so.6", "libfontconfig.so.1");
    text.FindFaces({"Cyrillic", "MS Sans Serif"}, kMsSansSerifFile);
    // RTLD_NOLOAD loads nothing and yields a handle only if the library is already in the process,
    // so null shows that the search did not bring it in.
    EXPECT_EQ(dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
    auto f = text.Open({"Cyrillic", -13}, kMsSansSerifFile);
    EXPECT_TRUE(f->IsFallback());
    EXPECT_EQ(f->FaceName(), "DejaVu Sans");
    EXPECT_EQ(f->CellHeight(), 15);
    EXPECT_EQ(dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr) << "a found face opens by path";
    EXPECT_FALSE(text.Open({"dejavu sans", -13}, kMsSansSerifFile)->IsFallback());
}

// The child's answer comes back whole; cut anywhere, it keeps the names
// that came complete and never more.
TEST(FaceSearch, TheAnswerComesBackWholeOrAsFarAsItCame) {
    // Chosen to be awkward: a path holding a newline and a tab, an empty face name, and a name for
    // which nothing was found, which must come back as an empty list and not vanish.
    const FoundFaces found = {
        {"cyrillic", {{"/usr/share/fonts/a.ttf", 0, "DejaVu Sans", true}, {"/odd path\n\t.otf", 3, "", false}}},
        {"ms sans serif", {}},
        {"nimbus", {{"/f.pfb", 1, "Nimbus Sans", false}}},
    };
    const std::string bytes = EncodeFoundFaces(found);
    EXPECT_EQ(DecodeFoundFaces(bytes), found);
    EXPECT_EQ(DecodeFoundFaces(EncodeFoundFaces(std::nullopt)), std::nullopt) << "no fontconfig";
    EXPECT_EQ(DecodeFoundFaces(""), std::nullopt) << "a child that died at once";
    size_t names_seen = 0;
    // Starts at one byte because an empty answer means no result at all, while any shorter piece
    // must still decode to a map, if only an empty one. That map has to lack at least one name,
    // hold complete file lists for those it has, and never shrink as the cut moves on.
    for (size_t n = 1; n < bytes.size(); ++n) {
        const auto cut = DecodeFoundFaces(bytes.substr(0, n));
        ASSERT_TRUE(cut) << n;
        EXPECT_LT(cut->size(), found.size()) << n;
        for (const auto& [name, files] : *cut) EXPECT_EQ(files, found.at(name)) << n;
        EXPECT_GE(cut->size(), names_seen) << "a longer answer lost a name, at " << n;
        names_seen = cut->size();
    }
    // A count that lies is only as good as the bytes behind it.
    std::string lying = EncodeFoundFaces(FoundFaces{});
    // A one-byte name, x, claiming 0xFFFFFFFF files with no bytes after it; the entry must be
    // dropped. The length 9 is given because the literal contains zeros, at which the string would
    // otherwise end.
    lying += std::string("\x01\0\0\0x\xff\xff\xff\xff", 9);
    EXPECT_EQ(DecodeFoundFaces(lying), FoundFaces{});
}

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// A missing library is said once, by name; text then takes room and shows
// nothing, and nothing fails.
TEST(Font, MissingLibrariesLeaveTextBlank) {
    // Without fontconfig MS Sans Serif is still drawn, as it opens from its own file; Cyrillic has
    // to be searched for and stays blank. Without FreeType neither can be drawn.
    struct Case {
        const char *freetype, *fontconfig, *missing;
        bool sansSerifDrawn;
    } cases[] = {
        {"libtrez-missing-freetype.so.6", "libfontconfig.so.1", "libtrez-missing-freetype.so.6", false},
        {"libfreetype.so.6", "libtrez-missing-fontconfig.so.1", "libtrez-missing-fontconfig.so.1", true},
    };
    for (const auto& c : cases) {
        FreeTypeText text(c.freetype, c.fontconfig);
        testing::internal::CaptureStderr();
        std::vector<std::shared_ptr<const Font>> fonts;
        // Two rounds over both names open four fonts, so a warning repeated per font or per
        // attempt would show up in the counts below. Even indexes are MS Sans Serif, odd ones
        // Cyrillic.
        for (int i = 0; i < 2; ++i)
            for (const char* name : {"MS Sans Serif", "Cyrillic"}) fonts.push_back(text.Open({name, -13}, kMsSansSerifFile));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(err, "trezvanik: cannot load " + std::string(c.missing)), 1u) << err;
        // One newline in all means that nothing else was printed beside the expected warning.
        EXPECT_EQ(Count(err, "\n"), 1u) << err;
        for (size_t i = 0; i < fonts.size(); ++i) {
            const auto& f = fonts[i];
            const bool drawn = i % 2 == 0 && c.sansSerifDrawn;
            EXPECT_GT(f->CellHeight(), 10) << c.missing << " " << i;
            EXPECT_GT(f->TextWidth("Smalin"), 20);
            Canvas canvas(80, 20, kWhite);
            f->DrawText(canvas, 0, 0, "Smalin", kBlack, canvas.Bounds());
            const bool ink = std::count(canvas.pixels().begin(), canvas.pixels().end(), kBlack) > 0;
            EXPECT_EQ(ink, drawn) << c.missing << " " << i;
        }
    }
}

// From 0xA0 up, and below 0x80, the byte is its own code point; between them the code page has its
// own characters. The last five bytes, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, are unassigned there and
// pass through with the same number.
TEST(Cp1252, ConvertsToUnicode) {
    struct Case {
        unsigned char byte;
        char32_t code;
    } cases[] = {
        {'A', U'A'},       {0x00, 0x00},      {0x7F, 0x7F},      {0x80, 0x20AC}, {0x82, 0x201A},
        {0x8A, 0x0160},    {0x8C, 0x0152},    {0x8E, 0x017D},    {0x91, 0x2018}, {0x96, 0x2013},
        {0x99, 0x2122},    {0x9C, 0x0153},    {0x9F, 0x0178},    {0xA0, 0x00A0}, {0xE9, 0x00E9},
        {0xFF, 0x00FF},    {0x81, 0x0081},    {0x8D, 0x008D},    {0x8F, 0x008F}, {0x90, 0x0090},
        {0x9D, 0x009D},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp1252ToUnicode(c.byte), c.code) << int(c.byte);
}

TEST(Cp1252, ConvertsToUtf8) {
    EXPECT_EQ(Cp1252ToUtf8("Bolj\xe9mo\xef !"), "Bolj\u00e9mo\u00ef !");
    EXPECT_EQ(Cp1252ToUtf8("\x80\x99"), "\u20ac\u2122");
    // A zero byte is text like any other; the explicit length 3 keeps both strings from ending at
    // it.
    EXPECT_EQ(Cp1252ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace trez
