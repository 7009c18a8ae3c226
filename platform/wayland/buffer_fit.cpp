#include "platform/wayland/buffer_fit.h"

#include <algorithm>

namespace trez::wayland {

BufferFit FitBuffer(int width, int height, int scale) {
    BufferFit f;
    const long long w = std::max(1, width), h = std::max(1, height);
    if (scale % kScaleUnit == 0) {
        // A whole scale needs no viewport: the buffer's own scale says it,
        // and its size is a multiple of it.
        const int k = scale / kScaleUnit;
        f.logical_width = static_cast<int>((w + k - 1) / k);
        f.logical_height = static_cast<int>((h + k - 1) / k);
        f.buffer_width = f.logical_width * k;
        f.buffer_height = f.logical_height * k;
        f.buffer_scale = k;
    } else {
        // The compositor shows the surface at its size times the scale,
        // rounded half away from zero: a buffer of just that size is shown
        // pixel for pixel. The smallest size that shows the whole picture.
        const long long s = scale;
        auto logical = [s](long long pixels) {
            return static_cast<int>(((2 * pixels - 1) * kScaleUnit + 2 * s - 1) / (2 * s));
        };
        auto shown = [s](long long size) { return static_cast<int>((2 * size * s + kScaleUnit) / (2 * kScaleUnit)); };
        f.logical_width = logical(w);
        f.logical_height = logical(h);
        f.buffer_width = shown(f.logical_width);
        f.buffer_height = shown(f.logical_height);
        f.viewport = true;
    }
    return f;
}

}  // namespace trez::wayland
