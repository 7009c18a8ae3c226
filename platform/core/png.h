// The one PNG writer: 8 bits per channel, no filtering, stored deflate blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/canvas.h"

namespace trez {

// The bytes Canvas::SavePng writes: RGB.
std::vector<std::uint8_t> EncodePng(const Canvas& c);
// RGBA, with the picture's transparency.
std::vector<std::uint8_t> EncodePngWithAlpha(const Image& img);

}  // namespace trez
