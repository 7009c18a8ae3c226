// The font interface: what painting needs of a typeface. One implementation
// per build behind OpenSystemFont, from platform/fonts: FreeType with
// fontconfig on Linux, GDI on Windows.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/canvas.h"

namespace trez {

// A font that a window asked for, as Windows names it: face and lfHeight
// (negative = character height in pixels, positive = cell height).
struct FontSpec {
    std::string name;
    int height = -11;
    bool operator==(const FontSpec&) const = default;
};

class Font {
public:
    virtual ~Font() = default;
    // Cached per request, the kFontCacheSize most recently used. A face that is not installed falls back to another face
    // at the same pixel height; never fails while any font is installed.
    static std::shared_ptr<const Font> Get(const FontSpec& spec);

    virtual const std::string& FaceName() const = 0;  // family actually used
    virtual bool IsFallback() const = 0;
    virtual int CellHeight() const = 0;  // one line, e.g. 13 for MS Sans Serif at -11
    virtual int Ascent() const = 0;
    // Text is Windows-1252 bytes.
    virtual int TextWidth(std::string_view text) const = 0;
    // (x, y) is the top-left of the text cell.
    virtual void DrawText(Canvas& c, int x, int y, std::string_view text, Pixel color, const Rect& clip) const = 0;
};

inline constexpr std::size_t kFontCacheSize = 32;

// The build's font implementation: opens the face for `spec` or a stand-in.
// Font::Get caches what it returns.
std::shared_ptr<const Font> OpenSystemFont(const FontSpec& spec);

}  // namespace trez
