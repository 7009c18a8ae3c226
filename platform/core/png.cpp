// A plain PNG writer: stored deflate blocks need no compression library, and
// screenshots of small dialogs stay small enough.
#include <algorithm>
#include <array>

#include "platform/core/png.h"

namespace trez {

namespace {

// Built on the first call and kept. Each entry is the CRC-32 remainder of one byte value, worked
// out low bit first, so Chunk can take a whole byte per step.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Highest byte first, as PNG wants its numbers: 258 becomes 0, 0, 1, 2.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data; `start`
// therefore marks the place after the length.
void Chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i) crc = CrcTable()[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    PutBe32(out, crc ^ 0xFFFFFFFFu);
}

// Pixels are row-major from the top; alpha is written only when asked for.
std::vector<std::uint8_t> Encode(int width, int height, const std::vector<Pixel>& pixels, bool alpha) {
    // Scanlines: filter byte 0, then RGB or RGBA.
    const size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> raw;
    // One filter byte per row plus the channels: 2 by 3 pixels with alpha need 3 * (1 + 4 * 2) =
    // 27 bytes.
    raw.reserve(static_cast<size_t>(height) * (1 + channels * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
            if (alpha) raw.push_back(static_cast<std::uint8_t>(p >> 24));
        }
    }

    // The zlib header, which the stored blocks and the checksum follow.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // The body runs at least once, so empty pixel data still gets its final block.
    do {
        // A stored block has a 16-bit length, so 70000 bytes go out as 65535 and then 4465.
        const size_t len = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement: 10 is written as 0A 00 F5 FF.
        z.push_back(static_cast<std::uint8_t>(len));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(~len));
        z.push_back(static_cast<std::uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    // Adler-32 over the uncompressed bytes, not over `z`. Reducing at each step keeps both sums
    // below 65521, so they fit the two halves of one 32-bit number.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, (b << 16) | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, static_cast<std::uint32_t>(width));
    PutBe32(ihdr, static_cast<std::uint32_t>(height));
    // 8 bits per channel, colour type 2 (RGB) or 6 (RGBA), no interlace.
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Canvas& c) { return Encode(c.width(), c.height(), c.pixels(), false); }

// The image must hold width times height pixels, since Encode indexes them without a check.
std::vector<std::uint8_t> EncodePngWithAlpha(const Image& img) {
    return Encode(img.width, img.height, img.pixels, true);
}

}  // namespace trez
