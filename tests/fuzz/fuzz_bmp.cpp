// The bitmap decoder on any bytes: an image of the size it claims, or
// InvalidGraphic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/core/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        trez::Image img = trez::DecodeBmp({data, size});
        if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height) std::abort();
    } catch (const trez::InvalidGraphic&) {
    }
    return 0;
}
