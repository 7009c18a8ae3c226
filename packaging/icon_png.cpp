// Build-time helper: the program icon as a PNG with transparency, for the
// desktop's icon theme.  icon_png INPUT.ico OUTPUT.png
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/image.h"
#include "platform/core/png.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_png INPUT.ico OUTPUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        // Decoding and encoding finish before the output is opened, so an exception from either
        // leaves an existing file untouched.
        std::vector<std::uint8_t> png = trez::EncodePngWithAlpha(trez::DecodeIco(bytes));
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // A failed open also leaves the stream in a failed state, so this one test covers it too.
        if (!out) throw std::runtime_error("cannot write " + std::string(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icon_png: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
