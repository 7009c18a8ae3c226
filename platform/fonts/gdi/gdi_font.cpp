// The Windows font: the system's own faces through GDI, behind the core's
// font interface ("MS Sans Serif" is the real one where the system has it).
#include <algorithm>
#include <stdexcept>

#include "platform/core/codepage.h"
#include "platform/core/font.h"
#include "platform/fonts/gdi/gdi_text.h"

namespace trez {

namespace {

// The ends of both ranges are passed, so lengths count too: "Arial" does not match "Arial Black".
// Case is folded by Windows-1252, so accented letters also match.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Cp1252ToLower(x) == Cp1252ToLower(y); });
}

// Owns its GDI handle from construction to destruction. Copying is deleted because two copies
// would close one handle twice. The metrics are kept from opening, so asking for the height does
// no GDI work.
class GdiFont final : public Font {
public:
    GdiFont(gdi::FontHandle font, const gdi::FaceInfo& info, bool fallback)
        : font_(font), face_(info.face), fallback_(fallback), ascent_(info.ascent), descent_(info.descent) {}
    ~GdiFont() override { gdi::CloseFont(font_); }
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;

    const std::string& FaceName() const override { return face_; }
    bool IsFallback() const override { return fallback_; }
    int CellHeight() const override { return ascent_ + descent_; }
    int Ascent() const override { return ascent_; }
    int TextWidth(std::string_view text) const override { return gdi::TextWidth(font_, text); }

    // Renders the whole text into a coverage map of its own size, then clips pixel by pixel while
    // copying. Text that lies wholly outside the visible area returns before the costly rendering.
    void DrawText(Canvas& c, int x, int y, std::string_view text, Pixel color, const Rect& clip) const override {
        const Rect area = clip.Intersect(c.Bounds());
        const int w = TextWidth(text), h = CellHeight();
        if (area.Empty() || x >= area.right || y >= area.bottom || x + w <= area.left || y + h <= area.top) return;
        const auto coverage = gdi::RenderText(font_, text, w, h);
        if (coverage.empty()) return;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                // The map is row by row without gaps: with w = 10, row 2, column 3 is entry 23.
                // The cast keeps the product from being computed in int.
                const std::uint8_t a = coverage[static_cast<size_t>(row) * w + col];
                // Full coverage is stored without blending, and zero leaves the background
                // untouched.
                if (a == 255) c.Put(x + col, y + row, color, area);
                else if (a) c.Blend(x + col, y + row, color, a, area);
            }
    }

private:
    gdi::FontHandle font_;
    std::string face_;
    bool fallback_;
    int ascent_, descent_;
};

}  // namespace

std::shared_ptr<const Font> OpenSystemFont(const FontSpec& spec) {
    // lfHeight 0 asks for the default, the 8-point size; far heights only cost memory.
    const int height = std::clamp(spec.height == 0 ? -11 : spec.height, -1000, 1000);
    gdi::FaceInfo info;
    gdi::FontHandle font = gdi::OpenFont(spec.name, height, info);
    if (!font) throw std::runtime_error("no font is installed");
    // GDI substitutes a face when it lacks the one asked for, so a substitution shows only in the
    // name it reports: asked for "MS Sans Serif" and given "Arial", the font counts as a fallback.
    return std::make_shared<GdiFont>(font, info, !SameName(info.face, spec.name));
}

}  // namespace trez
