// The bitmap decoder on any bytes: an image of the size it claims, or
// InvalidGraphic; and the check made when a layout is loaded refuses
// exactly what decoding would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/core/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool checked = true;
    try {
        trez::CheckBmp({data, size});
    } catch (const trez::InvalidGraphic&) {
        checked = false;
    }
    try {
        trez::Image img = trez::DecodeBmp({data, size});
        if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height) std::abort();
        if (!checked) std::abort();
    } catch (const trez::InvalidGraphic&) {
        if (checked) std::abort();
    }
    return 0;
}
