// The system's colours (GetSysColor). Plain types only, as in win32_native.h.
#pragma once
#include <cstdint>

namespace trez::win32::native {

// The colour of the system's colour number `index` (COLOR_BTNFACE, ...), as
// an opaque 0xAARRGGBB pixel.
std::uint32_t SystemColor(int index);

}  // namespace trez::win32::native
