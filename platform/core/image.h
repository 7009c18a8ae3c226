// Decoded pictures: 32-bit pixels with transparency, top row first.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace trez {

// 0xAARRGGBB; alpha is 0 (transparent) or 255 (opaque) for our formats.
using Pixel = std::uint32_t;

constexpr Pixel Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // width * height, row-major from the top

    Pixel At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Empty() const { return width == 0 || height == 0; }
    bool operator==(const Image&) const = default;
};

// Raised for data that is not a well-formed file of the expected kind.
class InvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Windows icon file holding a 4-bit 32x32 image with its AND mask.
Image DecodeIco(std::span<const std::uint8_t> data);
// `src` at another size: whole enlargements repeat pixels, any other size
// averages the covered area (transparent where less than half is opaque).
Image ResizeImage(const Image& src, int width, int height);
// A Windows bitmap file: 40-byte header, 24 bits per pixel, uncompressed.
Image DecodeBmp(std::span<const std::uint8_t> data);
// Throws what DecodeBmp would; once it has passed, DecodeBmp cannot fail.
void CheckBmp(std::span<const std::uint8_t> data);

}  // namespace trez
