// Software painting: a 32-bit pixel canvas.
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

}  // namespace trez
