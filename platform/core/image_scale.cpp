// Resizing pictures: one way for dialogs scaled to the screen and for icons
// fitted to a tray slot, always from the original art so nothing is
// resampled twice.
#include <algorithm>
#include <cmath>

#include "platform/core/image.h"

namespace trez {

Image ResizeImage(const Image& src, int width, int height) {
    Image out;
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    if (src.Empty() || out.Empty()) return out;
    if (src.width == out.width && src.height == out.height) return src;
    // Whole enlargements repeat each pixel: the art keeps its hard edges.
    if (out.width % src.width == 0 && out.height % src.height == 0) {
        const int mx = out.width / src.width, my = out.height / src.height;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.pixels[static_cast<size_t>(y) * out.width + x] = src.At(x / mx, y / my);
        return out;
    }
    // Whole reductions take the source pixel at each target pixel's centre,
    // so pixel art stays crisp at half size too.
    if (src.width % out.width == 0 && src.height % out.height == 0) {
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.pixels[static_cast<size_t>(y) * out.width + x] =
                    src.At((2 * x + 1) * src.width / (2 * out.width), (2 * y + 1) * src.height / (2 * out.height));
        return out;
    }
    // Otherwise each target pixel averages the source area it covers; it is
    // opaque when at least half of that area is, and takes the colour of the
    // opaque part.
    const double sx = static_cast<double>(src.width) / out.width, sy = static_cast<double>(src.height) / out.height;
    for (int ty = 0; ty < out.height; ++ty)
        for (int tx = 0; tx < out.width; ++tx) {
            const double x0 = tx * sx, x1 = (tx + 1) * sx, y0 = ty * sy, y1 = (ty + 1) * sy;
            double total = 0, opaque = 0, r = 0, g = 0, b = 0;
            for (int y = static_cast<int>(y0); y < std::min<int>(src.height, static_cast<int>(std::ceil(y1))); ++y)
                for (int x = static_cast<int>(x0); x < std::min<int>(src.width, static_cast<int>(std::ceil(x1))); ++x) {
                    const double wgt = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                                       (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
                    if (wgt <= 0) continue;
                    total += wgt;
                    const Pixel p = src.At(x, y);
                    if ((p >> 24) < 128) continue;
                    opaque += wgt;
                    r += wgt * ((p >> 16) & 0xFF);
                    g += wgt * ((p >> 8) & 0xFF);
                    b += wgt * (p & 0xFF);
                }
            if (total <= 0 || opaque * 2 < total) continue;
            auto c = [&](double v) { return static_cast<std::uint8_t>(std::lround(v / opaque)); };
            out.pixels[static_cast<size_t>(ty) * out.width + tx] = Rgb(c(r), c(g), c(b));
        }
    return out;
}

}  // namespace trez
