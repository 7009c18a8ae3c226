// Icon and bitmap decoding. Every offset and size read from a file is checked
// against the data before it is used: the input may be anything.
#include "platform/core/image.h"

#include <cstdint>
#include <string>

namespace trez {
namespace {

// Little-endian reader that refuses to step outside its span.
class Reader {
public:
    // The text opens every error message. Only the pointer and the span are kept, so both must
    // outlive the reader.
    Reader(std::span<const std::uint8_t> data, const char* what) : data_(data), what_(what) {}

    std::size_t Size() const { return data_.size(); }

    // Compares count with what remains after offset instead of adding the two, so huge values
    // cannot wrap around. In a file of 100 bytes, offset 90 passes with count 10 and fails with
    // 11.
    void Need(std::uint64_t offset, std::uint64_t count, const char* part) const {
        if (offset > data_.size() || count > data_.size() - offset)
            Fail(std::string("fichier tronqu\xE9 (") + part + " : " + std::to_string(count) +
                 " octets attendus \xE0 la position " + std::to_string(offset) + ", le fichier en compte " +
                 std::to_string(data_.size()) + ")");
    }
    // The readers below do no checking themselves: a Need covering the bytes must come first.
    std::uint8_t U8(std::size_t at) const { return data_[at]; }
    std::uint16_t U16(std::size_t at) const { return std::uint16_t(data_[at] | (data_[at + 1] << 8)); }
    std::uint32_t U32(std::size_t at) const {
        return std::uint32_t(data_[at]) | (std::uint32_t(data_[at + 1]) << 8) |
               (std::uint32_t(data_[at + 2]) << 16) | (std::uint32_t(data_[at + 3]) << 24);
    }
    // Reinterprets the bits as signed, so 0xFFFFFFFF reads as -1 and negative sizes can be
    // recognised.
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

    [[noreturn]] void Fail(const std::string& why) const { throw InvalidGraphic(std::string(what_) + " : " + why); }

private:
    std::span<const std::uint8_t> data_;
    const char* what_;
};

constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr int kMaxIconSide = 256;
// Keeps size arithmetic small, though not within 32 bits: 32768 x 32768 at 24 bits takes
// 3221225472 bytes, hence the 64-bit types.
constexpr std::int64_t kMaxBitmapSide = 32768;

std::string Num(std::int64_t v) { return std::to_string(v); }

}  // namespace

// Checks from the outside in: file header, directory, image header, then the total size. Only
// after that are palette and pixels read.
Image DecodeIco(std::span<const std::uint8_t> data) {
    Reader r(data, "Ic\xF4ne non valide");
    r.Need(0, kIconDirSize, "en-t\xEAte");
    if (r.U16(0) != 0 || r.U16(2) != 1) r.Fail("ce n'est pas un fichier d'ic\xF4ne (en-t\xEAte " + Num(r.U16(0)) + ", type " + Num(r.U16(2)) + ")");
    const int count = r.U16(4);
    if (count == 0) r.Fail("le fichier ne contient aucune image");
    r.Need(kIconDirSize, std::uint64_t(count) * kIconEntrySize, "r\xE9pertoire des images");

    // The first entry is the image; further sizes, if any, are not ours to pick.
    const std::size_t entry = kIconDirSize;
    // One byte cannot hold 256, so the directory writes 0 for it.
    const int dirWidth = r.U8(entry) == 0 ? 256 : r.U8(entry);
    const int dirHeight = r.U8(entry + 1) == 0 ? 256 : r.U8(entry + 1);
    const std::uint32_t bytes = r.U32(entry + 8);
    const std::uint32_t offset = r.U32(entry + 12);
    r.Need(offset, bytes, "image");
    // With at least 40 bytes here, the header fields read below lie inside the range Need has just
    // checked.
    if (bytes < kInfoHeaderSize) r.Fail("image de " + Num(bytes) + " octets, plus courte que son en-t\xEAte");

    const std::uint32_t headerSize = r.U32(offset);
    if (headerSize < kInfoHeaderSize || headerSize > bytes)
        r.Fail("en-t\xEAte d'image de " + Num(headerSize) + " octets (40 attendus)");
    const std::int32_t width = r.I32(offset + 4);
    // The stored height counts the colour rows and the mask rows together: an icon 32 high says
    // 64. An odd value is therefore refused.
    const std::int32_t doubleHeight = r.I32(offset + 8);
    const int planes = r.U16(offset + 12);
    const int bitCount = r.U16(offset + 14);
    const std::uint32_t compression = r.U32(offset + 16);
    const std::uint32_t colorsUsed = r.U32(offset + 32);

    if (width <= 0 || width > kMaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > kMaxIconSide)
        r.Fail("dimensions " + Num(width) + " x " + Num(doubleHeight) + " impossibles pour une ic\xF4ne");
    const int height = doubleHeight / 2;
    if (width != dirWidth || height != dirHeight)
        r.Fail("le r\xE9pertoire annonce " + Num(dirWidth) + " x " + Num(dirHeight) + " mais l'image mesure " + Num(width) +
               " x " + Num(height));
    if (planes != 1) r.Fail(Num(planes) + " plans de couleur (1 attendu)");
    if (bitCount != 4) r.Fail(Num(bitCount) + " bits par pixel (seules les ic\xF4nes \xE0 16 couleurs sont lues)");
    if (compression != 0) r.Fail("image compress\xE9" "e (type " + Num(compression) + ")");
    // More entries would overrun the palette array of 16 filled below.
    if (colorsUsed > 16) r.Fail(Num(colorsUsed) + " couleurs annonc\xE9" "es pour une image \xE0 16 couleurs");

    // Zero means the full palette for this depth.
    const std::uint32_t paletteSize = colorsUsed == 0 ? 16 : colorsUsed;
    // Rows are padded to whole groups of four bytes. A width of 32 takes 16 bytes of colour and 4
    // of mask; a width of 33 takes 20 and 8.
    const std::uint64_t colorStride = ((std::uint64_t(width) * 4 + 31) / 32) * 4;
    const std::uint64_t maskStride = ((std::uint64_t(width) + 31) / 32) * 4;
    const std::uint64_t paletteAt = std::uint64_t(offset) + headerSize;
    const std::uint64_t colorAt = paletteAt + paletteSize * 4;
    const std::uint64_t maskAt = colorAt + colorStride * height;
    // Measured from the start of the image, because everything must fit in the size its directory
    // entry gives. For 32 x 32 with a 40-byte header and 16 colours: 40 + 64 + 512 + 128 = 744.
    const std::uint64_t needed = maskAt + maskStride * height - offset;
    if (needed > bytes)
        r.Fail("l'image annonce " + Num(bytes) + " octets, il en faut " + Num(static_cast<std::int64_t>(needed)));

    Pixel palette[16] = {};
    for (std::uint32_t i = 0; i < paletteSize; ++i) {
        const std::size_t at = paletteAt + i * 4;
        // Palette entries are stored blue, green, red, plus a fourth byte that is ignored.
        palette[i] = Rgb(r.U8(at + 2), r.U8(at + 1), r.U8(at));
    }

    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored from the bottom up.
        const std::size_t colorRow = colorAt + colorStride * (height - 1 - y);
        const std::size_t maskRow = maskAt + maskStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // One bit per pixel, leftmost in the highest bit: x = 10 is bit 5 of the row's second
            // byte.
            const bool transparent = (r.U8(maskRow + x / 8) >> (7 - x % 8)) & 1;
            const std::uint8_t pair = r.U8(colorRow + x / 2);
            // Two pixels share a byte, the left one in the upper half.
            const unsigned index = (x % 2 == 0) ? (pair >> 4) : (pair & 0x0F);
            // Tested before the index, so a transparent pixel may carry a colour outside a short
            // palette.
            if (transparent) {
                image.pixels[static_cast<std::size_t>(y) * width + x] = 0;
                continue;
            }
            if (index >= paletteSize)
                r.Fail("le pixel " + Num(x) + "," + Num(y) + " d\xE9signe la couleur " + Num(index) + " hors de la palette");
            image.pixels[static_cast<std::size_t>(y) * width + x] = palette[index];
        }
    }
    return image;
}

namespace {

// What the pixel loop needs from a checked header. Height is positive here; the sign it had in the
// file survives as top_down.
struct BmpLayout {
    std::uint32_t data_offset;
    std::uint64_t stride;
    std::int64_t width, height;
    bool top_down;
};

// Every check on a bitmap file: past them, its pixels can all be read.
BmpLayout ReadBmpLayout(const Reader& r) {
    constexpr std::size_t kFileHeaderSize = 14;
    r.Need(0, kFileHeaderSize + kInfoHeaderSize, "en-t\xEAtes");
    if (r.U8(0) != 'B' || r.U8(1) != 'M') r.Fail("signature \"BM\" absente");
    // Offsets count from the start of the file. The image header begins at 14, which puts its
    // width at 18.
    const std::uint32_t dataOffset = r.U32(10);
    const std::uint32_t headerSize = r.U32(14);
    if (headerSize < kInfoHeaderSize) r.Fail("en-t\xEAte d'image de " + Num(headerSize) + " octets (40 attendus)");
    // The header may be longer than the 40 bytes already checked, so its stated length is checked
    // as well.
    r.Need(kFileHeaderSize, headerSize, "en-t\xEAte d'image");

    const std::int64_t width = r.I32(18);
    const std::int64_t rawHeight = r.I32(22);
    const int planes = r.U16(26);
    const int bitCount = r.U16(28);
    const std::uint32_t compression = r.U32(30);
    const bool topDown = rawHeight < 0;
    // A negative height marks rows stored from the top down. In 64 bits even the lowest 32-bit
    // value can be negated without overflow.
    const std::int64_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        r.Fail("dimensions " + Num(width) + " x " + Num(rawHeight) + " impossibles");
    if (planes != 1) r.Fail(Num(planes) + " plans de couleur (1 attendu)");
    if (bitCount != 24) r.Fail(Num(bitCount) + " bits par pixel (seules les images \xE0 24 bits sont lues)");
    if (compression != 0) r.Fail("image compress\xE9" "e (type " + Num(compression) + ")");
    // A gap between headers and pixels is allowed, an overlap is not.
    if (dataOffset < kFileHeaderSize + headerSize)
        r.Fail("les pixels commencent \xE0 la position " + Num(dataOffset) + ", dans les en-t\xEAtes");

    // Rounds a row up to a multiple of four: 5 pixels take 15 bytes and are stored in 16.
    const std::uint64_t stride = (std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3);
    r.Need(dataOffset, stride * std::uint64_t(height), "pixels");
    return {dataOffset, stride, width, height, topDown};
}

}  // namespace

// Runs the same checks as DecodeBmp without allocating or reading any pixels.
void CheckBmp(std::span<const std::uint8_t> data) { ReadBmpLayout(Reader(data, "Image bitmap non valide")); }

Image DecodeBmp(std::span<const std::uint8_t> data) {
    const Reader r(data, "Image bitmap non valide");
    const BmpLayout b = ReadBmpLayout(r);
    Image image;
    image.width = static_cast<int>(b.width);
    image.height = static_cast<int>(b.height);
    image.pixels.resize(static_cast<std::size_t>(b.width * b.height));
    for (std::int64_t y = 0; y < b.height; ++y) {
        // The result always has its top row first, so bottom-up files are read backwards: with 10
        // rows, y = 0 takes stored row 9.
        const std::size_t row = b.data_offset + b.stride * static_cast<std::uint64_t>(b.top_down ? y : b.height - 1 - y);
        for (std::int64_t x = 0; x < b.width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            // Pixels are stored blue, green, red, so the bytes are taken in reverse.
            image.pixels[static_cast<std::size_t>(y * b.width + x)] = Rgb(r.U8(at + 2), r.U8(at + 1), r.U8(at));
        }
    }
    return image;
}

}  // namespace trez
