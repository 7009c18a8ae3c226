// Software painting: a 32-bit pixel canvas and the classic widget looks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/image.h"

namespace trez {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Rect Intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

// The system's button-face colour: buttons, and forms that keep the default.
inline constexpr Pixel kButtonFace = Rgb(212, 208, 200);

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Pixel fill);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<Pixel>& pixels() const { return pixels_; }
    Pixel At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Writes one pixel if it lies inside both the canvas and the clip.
    void Put(int x, int y, Pixel p, const Rect& clip);
    void Fill(const Rect& r, Pixel p, const Rect& clip);
    // Draws at its own size from (x, y); transparent pixels leave the canvas.
    void DrawImage(const Image& img, int x, int y, const Rect& clip);
    // Mixes `color` over the pixel already there; coverage 255 is opaque.
    void Blend(int x, int y, Pixel color, std::uint8_t coverage, const Rect& clip);
    Rect Bounds() const { return Rect{0, 0, width_, height_}; }
    // Test and screenshot helper: writes an RGB PNG. Returns false on I/O error.
    bool SavePng(const std::string& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<Pixel> pixels_;
};

// The bytes SavePng writes.
std::vector<std::uint8_t> EncodePng(const Canvas& c);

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

// Where Font::Get looks for "MS Sans Serif".
inline constexpr const char* kMsSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// Font::Get without the cache, taking "MS Sans Serif" from `msSansSerifFile`.
std::shared_ptr<const Font> OpenFont(const FontSpec& spec, const std::string& msSansSerifFile);

// '&' marks the next character as an accelerator (underlined, '&' not shown);
// '&&' shows one '&'.
std::string StripAccelerators(std::string_view caption);
int AcceleratedTextWidth(const Font& f, std::string_view caption);
void DrawAcceleratedText(Canvas& c, const Font& f, int x, int y, std::string_view caption, Pixel color,
                         const Rect& clip);

// The classic 3D push button, caption centred, with a dotted focus mark and the
// dark outer frame of the focused button.
void DrawButton(Canvas& c, const Rect& r, const Font& f, std::string_view caption, bool pressed, bool focused,
                const Rect& clip);

// The 32x32 stop icon of the error box.
void DrawStopIcon(Canvas& c, int x, int y, const Rect& clip);

// Windows-1252 conversions.
char32_t Cp1252ToUnicode(unsigned char byte);
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace trez
