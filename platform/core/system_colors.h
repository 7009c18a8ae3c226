// The system's named colours as the core paints with them.
#pragma once
#include "platform/core/image.h"
#include "platform/core/wintypes.h"

namespace trez {

// The backend's colour for a named one, asked once and kept: painting asks
// for it at every pixel run. Without a backend, the classic colour.
Pixel SystemColorPixel(TColor named);

// Forgets every colour kept, for a new backend.
void ForgetSystemColors();

}  // namespace trez
