// The layout reader on any text: it either returns a tree or raises a
// LayoutError naming the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        trez::ParseLayout("fuzz.layout", std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const trez::LayoutError&) {
    }
    return 0;
}
