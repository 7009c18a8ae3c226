// The one PNG writer: RGB, 8 bits, no filtering, stored deflate blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/canvas.h"

namespace trez {

// The bytes Canvas::SavePng writes.
std::vector<std::uint8_t> EncodePng(const Canvas& c);

}  // namespace trez
