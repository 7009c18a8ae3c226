// The size of a window's buffer and surface for a picture drawn at a scale,
// whole or fractional.
#pragma once

namespace trez::wayland {

// Scales are counted in 120ths, as the fractional scale protocol sends them.
constexpr int kScaleUnit = 120;

struct BufferFit {
    int buffer_width = 0, buffer_height = 0;    // at least the picture's; the rest is transparent
    int logical_width = 0, logical_height = 0;  // the surface's size
    int buffer_scale = 1;                       // wl_surface's; 1 where a viewport scales
    bool viewport = false;                      // the viewport's destination gives the size

    bool operator==(const BufferFit&) const = default;
};

// An empty picture (0 wide or high) is taken as one pixel.
BufferFit FitBuffer(int width, int height, int scale);

}  // namespace trez::wayland
