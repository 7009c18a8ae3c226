// Fonts through FreeType, faces found by fontconfig.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/fonts/freetype/freetype_font.h"

namespace trez {

namespace {

// Guards the FreeType library object: face creation and destruction. Never
// freed, as cached fonts release their faces during static destruction.
std::mutex& LibraryMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Never freed, for the same reason.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType cannot start");
        return l;
    }();
    return lib;
}

FT_Face OpenFace(const std::string& path, int index) {
    std::lock_guard lock(LibraryMutex());
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), path.c_str(), index, &face) != 0) return nullptr;
    return face;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Heights far beyond any dialog only cost memory.
int ClampHeight(int h) {
    if (h == 0) h = -11;  // lfHeight 0 asks for the default: the 8-point size
    return std::clamp(h, -1000, 1000);
}

// Beyond this a raster face stays at its largest multiple.
constexpr int kMaxStrikeMultiple = 8;

struct Glyph {
    int advance = 0;
    int left = 0, top = 0;  // bitmap origin relative to pen and baseline
    int width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;  // 0..255, width * rows
};

class FtFont final : public Font {
public:
    FtFont(FT_Face face, std::string family, bool fallback, int lfHeight)
        : face_(face), family_(std::move(family)), fallback_(fallback) {
        // Prefer Unicode; a face without one gets its first map, indexed by byte.
        if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
            byteIndexed_ = true;
            if (face_->num_charmaps > 0) FT_Set_Charmap(face_, face_->charmaps[0]);
        }
        if (FT_IS_SCALABLE(face_) || face_->num_fixed_sizes == 0)
            SizeScalable(lfHeight);
        else
            SizeStrike(lfHeight);
    }
    ~FtFont() override {
        std::lock_guard lock(LibraryMutex());
        FT_Done_Face(face_);
    }
    FtFont(const FtFont&) = delete;
    FtFont& operator=(const FtFont&) = delete;

    const std::string& FaceName() const override { return family_; }
    bool IsFallback() const override { return fallback_; }
    int CellHeight() const override { return ascent_ + descent_; }
    int Ascent() const override { return ascent_; }

    int TextWidth(std::string_view text) const override {
        std::lock_guard lock(mutex_);
        int w = 0;
        for (char ch : text) w += GlyphFor(static_cast<unsigned char>(ch)).advance;
        return w;
    }

    void DrawText(Canvas& c, int x, int y, std::string_view text, Pixel color, const Rect& clip) const override {
        std::lock_guard lock(mutex_);
        const Rect area = clip.Intersect(c.Bounds());
        const int baseline = y + ascent_;
        int pen = x;
        for (char ch : text) {
            const Glyph& g = GlyphFor(static_cast<unsigned char>(ch));
            const int gx = pen + g.left, gy = baseline - g.top;
            pen += g.advance;
            if (gx >= area.right || gy >= area.bottom || gx + g.width <= area.left || gy + g.rows <= area.top)
                continue;
            for (int row = 0; row < g.rows; ++row) {
                for (int col = 0; col < g.width; ++col) {
                    const std::uint8_t a = g.coverage[static_cast<size_t>(row) * g.width + col];
                    if (a == 0) continue;
                    if (a == 255)
                        c.Put(gx + col, gy + row, color, area);
                    else
                        c.Blend(gx + col, gy + row, color, a, area);
                }
            }
        }
    }

private:
    // Windows sizes a scalable face from its Windows ascent and descent:
    // negative heights give the em, positive ones the whole cell.
    void SizeScalable(int lfHeight) {
        double up = face_->units_per_EM > 0 ? face_->units_per_EM : 2048;
        double winA = face_->ascender, winD = -face_->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            winA = os2->usWinAscent;
            winD = os2->usWinDescent;
        }
        if (winA + winD <= 0) winA = up, winD = 0;
        double ppem;
        if (lfHeight < 0) {
            ppem = -lfHeight;
            ascent_ = static_cast<int>(std::lround(winA * ppem / up));
            descent_ = static_cast<int>(std::lround(winD * ppem / up));
        } else {
            ppem = lfHeight * up / (winA + winD);
            ascent_ = static_cast<int>(std::lround(winA * lfHeight / (winA + winD)));
            descent_ = lfHeight - ascent_;
        }
        if (FT_IS_SCALABLE(face_)) {
            FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
        }
        if (ascent_ + descent_ <= 0) ascent_ = 1;
    }

    // A bitmap face has only its strikes. Like the Windows font mapper, take
    // the largest one that fits the request, or the smallest if none does.
    void SizeStrike(int lfHeight) {
        int best = -1, bestHeight = 0, smallest = 0;
        std::vector<std::pair<int, int>> metrics;  // ascent, descent per strike
        for (int i = 0; i < face_->num_fixed_sizes; ++i) {
            FT_Select_Size(face_, i);
            const int asc = static_cast<int>(face_->size->metrics.ascender >> 6);
            const int desc = static_cast<int>(-face_->size->metrics.descender >> 6);
            metrics.emplace_back(asc, desc);
            // Bitmap strikes do not record their internal leading; in these
            // faces the capitals reach exactly to the top of the em.
            int charHeight = asc + desc;
            if (FT_Load_Char(face_, 'H', FT_LOAD_DEFAULT) == 0 && face_->glyph->bitmap_top > 0)
                charHeight = asc + desc - (asc - face_->glyph->bitmap_top);
            const int size = lfHeight < 0 ? charHeight : asc + desc;
            const int want = lfHeight < 0 ? -lfHeight : lfHeight;
            // Raster faces grow only by whole multiples of a strike; a smaller
            // multiple wins a tie.
            for (int m = 1; size > 0 && size * m <= want && m <= kMaxStrikeMultiple; ++m)
                if (best < 0 || size * m > bestHeight) best = i, bestHeight = size * m, multiple_ = m;
            if (face_->available_sizes[i].height < face_->available_sizes[smallest].height) smallest = i;
        }
        if (best < 0) best = smallest, multiple_ = 1;
        FT_Select_Size(face_, best);
        ascent_ = metrics[best].first;
        descent_ = metrics[best].second;
        if (ascent_ + descent_ <= 0) {
            ascent_ = face_->available_sizes[best].height;
            descent_ = 0;
        }
        ascent_ *= multiple_;
        descent_ *= multiple_;
        mono_ = true;
    }

    const Glyph& GlyphFor(unsigned char byte) const {
        auto& slot = glyphs_[byte];
        if (!slot) slot = Render(byte);
        return *slot;
    }

    Glyph Render(unsigned char byte) const {
        Glyph g;
        const FT_ULong code = byteIndexed_ ? byte : Cp1252ToUnicode(byte);
        const FT_Int32 flags = FT_LOAD_RENDER | (mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Char(face_, code, flags) != 0 && FT_Load_Glyph(face_, 0, flags) != 0) return g;
        const FT_GlyphSlot slot = face_->glyph;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        FT_Bitmap converted;
        FT_Bitmap_Init(&converted);
        const FT_Bitmap* bm = &slot->bitmap;
        int levels = 256;
        if (bm->pixel_mode == FT_PIXEL_MODE_MONO) {
            levels = 2;
        } else if (bm->pixel_mode != FT_PIXEL_MODE_GRAY) {
            if (FT_Bitmap_Convert(Library(), bm, &converted, 1) != 0) return g;
            bm = &converted;
            levels = converted.num_grays;
        } else {
            levels = bm->num_grays;
        }
        g.width = static_cast<int>(bm->width);
        g.rows = static_cast<int>(bm->rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        for (int row = 0; row < g.rows; ++row) {
            const unsigned char* line = bm->buffer + static_cast<std::ptrdiff_t>(row) * bm->pitch;
            for (int col = 0; col < g.width; ++col) {
                int v;
                if (bm->pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (line[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
                else
                    v = levels > 1 ? line[col] * 255 / (levels - 1) : 0;
                g.coverage[static_cast<size_t>(row) * g.width + col] = static_cast<std::uint8_t>(v);
            }
        }
        FT_Bitmap_Done(Library(), &converted);
        return multiple_ == 1 ? g : Enlarged(g, multiple_);
    }

    // A strike's glyph at a whole multiple: every dot becomes an m x m block.
    static Glyph Enlarged(const Glyph& g, int m) {
        Glyph out;
        out.advance = g.advance * m;
        out.left = g.left * m;
        out.top = g.top * m;
        out.width = g.width * m;
        out.rows = g.rows * m;
        out.coverage.resize(static_cast<size_t>(out.width) * out.rows);
        for (int row = 0; row < out.rows; ++row)
            for (int col = 0; col < out.width; ++col)
                out.coverage[static_cast<size_t>(row) * out.width + col] =
                    g.coverage[static_cast<size_t>(row / m) * g.width + col / m];
        return out;
    }

    FT_Face face_;
    std::string family_;
    int multiple_ = 1;
    bool fallback_;
    bool mono_ = false;
    bool byteIndexed_ = false;
    int ascent_ = 0, descent_ = 0;
    mutable std::mutex mutex_;
    mutable std::array<std::optional<Glyph>, 256> glyphs_;
};

std::string PatternFamily(FcPattern* p) {
    FcChar8* fam = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &fam) == FcResultMatch) return reinterpret_cast<const char*>(fam);
    return {};
}

// The family of `p` named `name`, as installed; empty if it has none.
std::string MatchingFamily(FcPattern* p, std::string_view name) {
    FcChar8* fam = nullptr;
    for (int i = 0; !name.empty() && FcPatternGetString(p, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
        if (SameName(reinterpret_cast<const char*>(fam), name)) return reinterpret_cast<const char*>(fam);
    return {};
}

// fontconfig's candidates for `name`, best first. The first one that opens
// wins; it is a fallback unless it carries the requested family.
std::shared_ptr<const Font> OpenThroughFontconfig(const FontSpec& spec, int height) {
    static std::once_flag initOnce;
    static bool ready = false;
    std::call_once(initOnce, [] { ready = FcInit() == FcTrue; });
    if (!ready) return nullptr;

    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(spec.name.c_str()));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, nullptr, &result);
    std::shared_ptr<const Font> font;
    for (int i = 0; set && i < set->nfont && !font; ++i) {
        FcPattern* cand = set->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(cand, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(cand, FC_INDEX, 0, &index);
        FT_Face face = OpenFace(reinterpret_cast<const char*>(file), index);
        if (!face) continue;
        const std::string exact = MatchingFamily(cand, spec.name);
        std::string family = exact.empty() ? PatternFamily(cand) : exact;
        if (family.empty() && face->family_name) family = face->family_name;
        font = std::make_shared<FtFont>(face, family, exact.empty(), height);
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    return font;
}

}  // namespace

std::shared_ptr<const Font> OpenFont(const FontSpec& spec, const std::string& msSansSerifFile) {
    const int height = ClampHeight(spec.height);
    if (SameName(spec.name, "MS Sans Serif")) {
        if (FT_Face face = OpenFace(msSansSerifFile, 0)) {
            std::string family = face->family_name ? face->family_name : "MS Sans Serif";
            return std::make_shared<FtFont>(face, family, false, height);
        }
    }
    if (auto font = OpenThroughFontconfig(spec, height)) return font;
    throw std::runtime_error("no font is installed");
}

std::shared_ptr<const Font> OpenSystemFont(const FontSpec& spec) { return OpenFont(spec, kMsSansSerifFile); }

}  // namespace trez
