// The pixel canvas, and its picture saved as a PNG file.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/core/canvas.h"
#include "platform/core/png.h"

namespace trez {

namespace {

// Weighted mean of two channel values, where adding 127 rounds to the nearest. With over 101,
// under 0 and a 128, (12928 + 127) / 255 gives 51, where plain division would give 50.
std::uint8_t Mix(std::uint32_t over, std::uint32_t under, std::uint32_t a) {
    return static_cast<std::uint8_t>((over * a + under * (255 - a) + 127) / 255);
}

}  // namespace

// Rectangles that do not meet give an empty one, never a negative size: 0..10 with 20..30 starts
// as left 20, right 10, and right is raised to 20.
Rect Rect::Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

Canvas::Canvas(int width, int height, Pixel fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

void Canvas::Put(int x, int y, Pixel p, const Rect& clip) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !clip.Contains(x, y)) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = p;
}

// Partial coverage keeps the alpha already on the canvas and ignores that of `color`; full
// coverage stores `color` whole, alpha included.
void Canvas::Blend(int x, int y, Pixel color, std::uint8_t coverage, const Rect& clip) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !clip.Contains(x, y) || coverage == 0) return;
    Pixel& d = pixels_[static_cast<size_t>(y) * width_ + x];
    if (coverage == 255) {
        d = color;
        return;
    }
    d = (d & 0xFF000000u) | (std::uint32_t(Mix((color >> 16) & 0xFF, (d >> 16) & 0xFF, coverage)) << 16) |
        (std::uint32_t(Mix((color >> 8) & 0xFF, (d >> 8) & 0xFF, coverage)) << 8) |
        Mix(color & 0xFF, d & 0xFF, coverage);
}

void Canvas::Fill(const Rect& r, Pixel p, const Rect& clip) {
    // Clipping once here keeps every write below inside the buffer without a test per pixel.
    const Rect a = r.Intersect(clip).Intersect(Bounds());
    for (int y = a.top; y < a.bottom; ++y)
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + a.left, a.Width(), p);
}

void Canvas::DrawImage(const Image& img, int x, int y, const Rect& clip) {
    // A picture holding fewer pixels than its size claims is not drawn at all.
    if (img.pixels.size() < static_cast<size_t>(img.width) * img.height) return;
    const Rect a = Rect{x, y, x + img.width, y + img.height}.Intersect(clip).Intersect(Bounds());
    for (int cy = a.top; cy < a.bottom; ++cy) {
        for (int cx = a.left; cx < a.right; ++cx) {
            const Pixel p = img.At(cx - x, cy - y);
            // The picture's alpha acts as the coverage, so its colours must not be premultiplied,
            // or they would be scaled twice.
            const std::uint8_t alpha = static_cast<std::uint8_t>(p >> 24);
            if (alpha != 0) Blend(cx, cy, p | 0xFF000000u, alpha, a);
        }
    }
}

bool Canvas::SavePng(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = EncodePng(*this);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // Closing flushes buffered bytes and can itself fail, so its result counts. It stands left of
    // && to run even after a short write, and release() keeps the pointer from closing the file
    // again.
    return std::fclose(f.release()) == 0 && written;
}

}  // namespace trez
