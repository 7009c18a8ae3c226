// Fonts through FreeType. Faces named by a file are opened by path; the
// others are looked up through fontconfig, in a child process.
#include <unistd.h>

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
#include "platform/fonts/freetype/freetype_libraries.h"

namespace trez {

namespace {

// Heights far beyond any dialog only cost memory.
int ClampHeight(int h) {
    if (h == 0) h = -11;  // lfHeight 0 asks for the default: the 8-point size
    // The sign is kept, as it chooses between em and cell height: -5000 becomes -1000.
    return std::clamp(h, -1000, 1000);
}

// Beyond this a raster face stays at its largest multiple.
constexpr int kMaxStrikeMultiple = 8;

struct Glyph {
    int advance = 0;
    // top counts upwards from the baseline, so drawing subtracts it.
    int left = 0, top = 0;  // bitmap origin relative to pen and baseline
    int width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;  // 0..255, width * rows
};

// A face at one size. The constructor settles the character map and the size, after which just the
// glyph cache and FreeType's own glyph slot change. Glyphs are rendered on first use and kept per
// byte, so text is measured and drawn from the same advances. The font owns its face and closes it
// through text_, which must therefore outlive it.
class FtFont final : public Font {
public:
    FtFont(FreeTypeText& text, FT_Face face, std::string family, bool fallback, int lfHeight)
        : text_(text), ft_(*text.FreeType()), face_(face), family_(std::move(family)), fallback_(fallback) {
        // Prefer Unicode; a face without one gets its first map, indexed by byte.
        if (ft_.Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
            byteIndexed_ = true;
            if (face_->num_charmaps > 0) ft_.Set_Charmap(face_, face_->charmaps[0]);
        }
        // A face with neither outlines nor strikes also goes the scalable way, because SizeStrike
        // needs at least one strike to choose from.
        if (FT_IS_SCALABLE(face_) || face_->num_fixed_sizes == 0)
            SizeScalable(lfHeight);
        else
            SizeStrike(lfHeight);
    }
    ~FtFont() override { text_.CloseFace(face_); }
    FtFont(const FtFont&) = delete;
    FtFont& operator=(const FtFont&) = delete;

    const std::string& FaceName() const override { return family_; }
    bool IsFallback() const override { return fallback_; }
    int CellHeight() const override { return ascent_ + descent_; }
    int Ascent() const override { return ascent_; }

    int TextWidth(std::string_view text) const override {
        // Covers the cache and the face's single glyph slot, both of which a first use of a
        // character overwrites.
        std::lock_guard lock(mutex_);
        int w = 0;
        for (char ch : text) w += GlyphFor(static_cast<unsigned char>(ch)).advance;
        return w;
    }

    void DrawText(Canvas& c, int x, int y, std::string_view text, Pixel color, const Rect& clip) const override {
        std::lock_guard lock(mutex_);
        const Rect area = clip.Intersect(c.Bounds());
        // y is the top of the cell, not the baseline. With y 10, an ascent of 11 and a glyph top
        // of 8, the baseline is 21 and the first row is painted at 13.
        const int baseline = y + ascent_;
        int pen = x;
        for (char ch : text) {
            const Glyph& g = GlyphFor(static_cast<unsigned char>(ch));
            const int gx = pen + g.left, gy = baseline - g.top;
            // The pen moves on before the clip test, so a glyph that is skipped still takes up its
            // width.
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
        // A face without outlines may give no em; 2048 stands in so the divisions below stay
        // defined.
        double up = face_->units_per_EM > 0 ? face_->units_per_EM : 2048;
        // FreeType gives the descender as negative below the baseline; here it becomes a positive
        // depth.
        double winA = face_->ascender, winD = -face_->descender;
        // A face may lack this table, or hold zeros in it; the face's general ascender and
        // descender then serve.
        if (auto* os2 = static_cast<TT_OS2*>(ft_.Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            winA = os2->usWinAscent;
            winD = os2->usWinDescent;
        }
        if (winA + winD <= 0) winA = up, winD = 0;
        double ppem;
        if (lfHeight < 0) {
            // With an em of 2048, an ascent of 1854 and a descent of 434, a height of -11 gives
            // 9.96 and 2.33, rounded to 10 and 2: a cell of 12.
            ppem = -lfHeight;
            ascent_ = static_cast<int>(std::lround(winA * ppem / up));
            descent_ = static_cast<int>(std::lround(winD * ppem / up));
        } else {
            // The same face at height 16 gets an em of about 14.3 pixels, an ascent of 13 and a
            // descent of 3.
            ppem = lfHeight * up / (winA + winD);
            ascent_ = static_cast<int>(std::lround(winA * lfHeight / (winA + winD)));
            // The remainder, not a rounding of its own, so that the cell is exactly the height
            // asked for.
            descent_ = lfHeight - ascent_;
        }
        if (FT_IS_SCALABLE(face_)) {
            // The size is in 64ths of a point, and at 72 dpi a point is a pixel, so ppem goes
            // through unchanged. The width of 0 means the same as the height.
            ft_.Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
        }
        if (ascent_ + descent_ <= 0) ascent_ = 1;
    }

    // A bitmap face has only its strikes. Like the Windows font mapper, take
    // the largest one that fits the request, or the smallest if none does.
    void SizeStrike(int lfHeight) {
        int best = -1, bestHeight = 0, smallest = 0;
        // One entry per strike in strike order, so best can index it after the loop.
        std::vector<std::pair<int, int>> metrics;  // ascent, descent per strike
        for (int i = 0; i < face_->num_fixed_sizes; ++i) {
            ft_.Select_Size(face_, i);
            // FreeType's metrics are in 64ths of a pixel; the shift drops the fraction.
            const int asc = static_cast<int>(face_->size->metrics.ascender >> 6);
            const int desc = static_cast<int>(-face_->size->metrics.descender >> 6);
            metrics.emplace_back(asc, desc);
            // Bitmap strikes do not record their internal leading; in these
            // faces the capitals reach exactly to the top of the em.
            int charHeight = asc + desc;
            // The sum comes to the height of the 'H' plus the descent: an ascent of 11, a descent
            // of 2 and an 'H' 9 high give 11. If the 'H' cannot be loaded, the whole cell counts.
            if (ft_.Load_Char(face_, 'H', FT_LOAD_DEFAULT) == 0 && face_->glyph->bitmap_top > 0)
                charHeight = asc + desc - (asc - face_->glyph->bitmap_top);
            // Negative requests are held against the character height, positive ones against the
            // cell. For -22, a strike of 11 doubled makes 22 and beats one of 13, which would
            // reach 26 at twice its size and so stays at 13.
            const int size = lfHeight < 0 ? charHeight : asc + desc;
            const int want = lfHeight < 0 ? -lfHeight : lfHeight;
            // Raster faces grow only by whole multiples of a strike; a smaller
            // multiple wins a tie.
            for (int m = 1; size > 0 && size * m <= want && m <= kMaxStrikeMultiple; ++m)
                if (best < 0 || size * m > bestHeight) best = i, bestHeight = size * m, multiple_ = m;
            if (face_->available_sizes[i].height < face_->available_sizes[smallest].height) smallest = i;
        }
        // Nothing fits a request smaller than each strike, so the smallest is used as it is.
        if (best < 0) best = smallest, multiple_ = 1;
        // The loop left its last strike selected; rendering needs the chosen one.
        ft_.Select_Size(face_, best);
        ascent_ = metrics[best].first;
        descent_ = metrics[best].second;
        // A strike without usable metrics takes its nominal height as ascent, so that lines of
        // text still have a height.
        if (ascent_ + descent_ <= 0) {
            ascent_ = face_->available_sizes[best].height;
            descent_ = 0;
        }
        // Must grow by the same multiple as the glyphs do in Render, or they would not sit on the
        // baseline.
        ascent_ *= multiple_;
        descent_ *= multiple_;
        mono_ = true;
    }

    // Call with mutex_ held. The reference stays good after the lock is gone, since a filled slot
    // is neither moved nor replaced.
    const Glyph& GlyphFor(unsigned char byte) const {
        auto& slot = glyphs_[byte];
        if (!slot) slot = Render(byte);
        return *slot;
    }

    Glyph Render(unsigned char byte) const {
        Glyph g;
        // Text is Windows-1252, so a byte is turned into its Unicode character first: 0x80 is the
        // euro sign, U+20AC. A face without a Unicode map takes the byte as it is.
        const FT_ULong code = byteIndexed_ ? byte : Cp1252ToUnicode(byte);
        const FT_Int32 flags = FT_LOAD_RENDER | (mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        // If the character fails to load, glyph 0, the face's missing-character shape, is tried.
        // If that fails too, the empty glyph is returned and cached, with no width.
        if (ft_.Load_Char(face_, code, flags) != 0 && ft_.Load_Glyph(face_, 0, flags) != 0) return g;
        const FT_GlyphSlot slot = face_->glyph;
        // Rounds 64ths to the nearest pixel: 544, or 8.5 pixels, becomes 9.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        FT_Bitmap converted;
        // Makes the bitmap valid and empty, so that Bitmap_Done below can be called whether or not
        // a conversion filled it.
        ft_.Bitmap_Init(&converted);
        const FT_Bitmap* bm = &slot->bitmap;
        int levels = 256;
        if (bm->pixel_mode == FT_PIXEL_MODE_MONO) {
            levels = 2;
        } else if (bm->pixel_mode != FT_PIXEL_MODE_GRAY) {
            // Other pixel formats are converted to one byte per pixel. The values then run up to
            // num_grays - 1, not to 255, and are scaled below.
            if (ft_.Bitmap_Convert(text_.Library(), bm, &converted, 1) != 0) return g;
            bm = &converted;
            levels = converted.num_grays;
        } else {
            levels = bm->num_grays;
        }
        g.width = static_cast<int>(bm->width);
        g.rows = static_cast<int>(bm->rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        for (int row = 0; row < g.rows; ++row) {
            // Rows lie pitch bytes apart, which may be more than the width needs; the signed type
            // lets a negative pitch step backwards.
            const unsigned char* line = bm->buffer + static_cast<std::ptrdiff_t>(row) * bm->pitch;
            for (int col = 0; col < g.width; ++col) {
                int v;
                // Eight pixels to a byte, the leftmost in the top bit: column 10 is bit 5 of byte
                // 1.
                if (bm->pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (line[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
                else
                    v = levels > 1 ? line[col] * 255 / (levels - 1) : 0;
                g.coverage[static_cast<size_t>(row) * g.width + col] = static_cast<std::uint8_t>(v);
            }
        }
        // Released after the copy, because bm may point at converted.
        ft_.Bitmap_Done(text_.Library(), &converted);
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
        // Dividing by m finds the source dot. At twice the size, the dot in column 3 of row 1
        // fills columns 6 and 7 of rows 2 and 3.
        for (int row = 0; row < out.rows; ++row)
            for (int col = 0; col < out.width; ++col)
                out.coverage[static_cast<size_t>(row) * out.width + col] =
                    g.coverage[static_cast<size_t>(row / m) * g.width + col / m];
        return out;
    }

    FreeTypeText& text_;
    const FreeTypeFunctions& ft_;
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

// Stands in for every face when FreeType cannot be loaded: it measures text
// roughly as a small sans-serif face would, so that windows keep their
// shape, and draws nothing.
class BlankFont final : public Font {
public:
    BlankFont(std::string family, int lfHeight) : family_(std::move(family)) {
        // Adds a fifth, rounded up, to an em height to make a cell: -11 gives 11 + 3 = 14, with an
        // ascent of 11 and 7 pixels per character.
        cell_ = lfHeight < 0 ? -lfHeight + (-lfHeight + 4) / 5 : lfHeight;
        ascent_ = cell_ * 4 / 5;
    }
    const std::string& FaceName() const override { return family_; }
    bool IsFallback() const override { return true; }
    int CellHeight() const override { return cell_; }
    int Ascent() const override { return ascent_; }
    int TextWidth(std::string_view text) const override { return static_cast<int>(text.size()) * (cell_ / 2); }
    void DrawText(Canvas&, int, int, std::string_view, Pixel, const Rect&) const override {}

private:
    std::string family_;
    int cell_, ascent_;
};

// Folds the same letters as SameFaceName, so names that compare equal share one key in found_.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

FreeTypeText::FreeTypeText(std::string freetype, std::string fontconfig)
    : freetype_(std::move(freetype), "text that needs it is not drawn"),
      fontconfig_(std::move(fontconfig), "text that needs it is not drawn") {}

FreeTypeText::~FreeTypeText() {
    // FreeType frees the faces still open along with the library, so fonts made from this object
    // must be gone before it.
    if (library_) freetype_.Get()->Done_FreeType(library_);
}

FreeTypeText& FreeTypeText::System() {
    // Never freed: cached fonts release their faces during static destruction.
    static FreeTypeText* text = new FreeTypeText("libfreetype.so.6", "libfontconfig.so.1");
    return *text;
}

const FreeTypeFunctions* FreeTypeText::FreeType() {
    std::lock_guard lock(library_mutex_);
    const FreeTypeFunctions* ft = freetype_.Get();
    // Set up on first use, under the lock, so threads share one library. A failed start leaves
    // library_ null and is tried again on the next call.
    if (ft && !library_ && ft->Init_FreeType(&library_) != 0) library_ = nullptr;
    return library_ ? ft : nullptr;
}

FT_Face FreeTypeText::OpenFace(const std::string& path, int index) {
    // Called before the lock is taken, because FreeType() takes library_mutex_ itself.
    const FreeTypeFunctions* ft = FreeType();
    if (!ft) return nullptr;
    std::lock_guard lock(library_mutex_);
    FT_Face face = nullptr;
    // FreeType wants the opening and closing of faces on a shared library serialised, hence the
    // same mutex here and in CloseFace.
    if (ft->New_Face(library_, path.c_str(), index, &face) != 0) return nullptr;
    return face;
}

void FreeTypeText::CloseFace(FT_Face face) {
    std::lock_guard lock(library_mutex_);
    freetype_.Get()->Done_Face(face);
}

void FreeTypeText::FindFaces(const std::vector<std::string>& names, const std::string& msSansSerifFile) {
    // Held through the search, so a second thread asking for the same names waits and then finds
    // them, instead of starting another child.
    std::lock_guard lock(found_mutex_);
    std::vector<std::string> wanted;
    for (const auto& name : names) {
        // This face comes straight from its own file when that can be read, so fontconfig need not
        // be asked.
        if (SameFaceName(name, "MS Sans Serif") && access(msSansSerifFile.c_str(), R_OK) == 0) continue;
        // Skips names already answered and repeats within this call, in whatever case they are
        // spelt; the rest go to one search together.
        if (!found_.contains(Lower(name)) && std::find(wanted.begin(), wanted.end(), Lower(name)) == wanted.end())
            wanted.push_back(Lower(name));
    }
    if (wanted.empty()) return;
    if (no_fontconfig_) return;
    std::optional<FoundFaces> found = SearchFaces(fontconfig_, wanted, kCandidates);
    if (!found) {
        // Remembered, so later calls give up at once instead of searching again.
        no_fontconfig_ = true;
        return;
    }
    // Moves the new entries in without replacing existing ones.
    found_.merge(*found);
}

// Tries the fixed file for MS Sans Serif, then fontconfig's candidates in order. Without FreeType,
// or with no answer for the name, it returns a BlankFont; it throws when there is an answer but no
// file in it opens.
std::shared_ptr<const Font> FreeTypeText::Open(const FontSpec& spec, const std::string& msSansSerifFile) {
    const int height = ClampHeight(spec.height);
    if (!FreeType()) return std::make_shared<BlankFont>(spec.name, height);
    if (SameFaceName(spec.name, "MS Sans Serif")) {
        if (FT_Face face = OpenFace(msSansSerifFile, 0)) {
            std::string family = face->family_name ? face->family_name : "MS Sans Serif";
            return std::make_shared<FtFont>(*this, face, family, false, height);
        }
    }
    FindFaces({spec.name}, msSansSerifFile);
    std::vector<FaceFile> files;
    {
        // FindFaces takes this mutex too, so it is locked after that call. The list is copied so
        // that files are opened without holding it.
        std::lock_guard lock(found_mutex_);
        auto it = found_.find(Lower(spec.name));
        if (it == found_.end()) return std::make_shared<BlankFont>(spec.name, height);  // no fontconfig
        files = it->second;
    }
    for (const FaceFile& f : files) {
        FT_Face face = OpenFace(f.path, f.index);
        // A candidate that has gone or cannot be read gives way to the next.
        if (!face) continue;
        // Fontconfig's family name comes first, then the one in the face, then the name asked for.
        std::string family = !f.family.empty() ? f.family : face->family_name ? face->family_name : spec.name;
        return std::make_shared<FtFont>(*this, face, family, f.fallback, height);
    }
    throw std::runtime_error("no font is installed");
}

std::shared_ptr<const Font> OpenFont(const FontSpec& spec, const std::string& msSansSerifFile) {
    return FreeTypeText::System().Open(spec, msSansSerifFile);
}

std::shared_ptr<const Font> OpenSystemFont(const FontSpec& spec) { return OpenFont(spec, kMsSansSerifFile); }

// Asking for several names ahead costs one search; opening them later finds the answers in found_.
void FindSystemFaces(const std::vector<std::string>& names) { FreeTypeText::System().FindFaces(names, kMsSansSerifFile); }

}  // namespace trez
