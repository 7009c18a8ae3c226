/*
 * Turns text maps into icons of palette indices and encodes icons and pictures as ICO and BMP
 * bytes. BuildArtwork reads eight maps through ParseIconMap, derives two more icons from the sixth
 * and adds the three rendered pictures; the encoders then take one map or picture at a time. The
 * position of a letter in kLetters is the index stored in the map, the entry of kPalette and the
 * four bits EncodeIco writes, so these orders must stay in step. Bad input ends in a
 * std::runtime_error.
 */
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "artwork.h"

namespace art {

// EncodeIco writes this table in this order, so moving an entry recolours the maps unless kLetters
// moves with it: 'r' is letter 9 and entry 9 is {255, 0, 0}.
const std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// black maroon green olive navy purple teal silver grey red lime yellow blue
// fuchsia aqua white
const char kLetters[17] = "kmgonptserlybfaw";

IconMap ParseIconMap(const std::string& text, const std::string& source) {
    IconMap icon;
    std::istringstream in(text);
    std::string line;
    int y = 0, lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // BuildArtwork opens the maps in binary mode, so a CRLF file keeps its carriage returns;
        // left in, each row would count 33 pixels.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped lines still count in lineNo, so messages give the line an editor shows, while y
        // counts pixel rows only.
        if (line.empty() || line[0] == '#') continue;
        auto where = [&] { return source + ":" + std::to_string(lineNo) + ": "; };
        // Must come before the pixels are stored: a 33rd row would write past the end of the index
        // array.
        if (y == kIconSide) throw std::runtime_error(where() + "more than 32 rows");
        if (line.size() != kIconSide)
            throw std::runtime_error(where() + "row of " + std::to_string(line.size()) + " pixels, 32 expected");
        for (int x = 0; x < kIconSide; ++x) {
            const char c = line[x];
            if (c == '.') {
                icon.At(x, y) = kClear;
                continue;
            }
            const char* hit = nullptr;
            for (const char* p = kLetters; *p; ++p)
                if (*p == c) hit = p;
            if (!hit) throw std::runtime_error(where() + "unknown colour letter '" + std::string(1, c) + "'");
            icon.At(x, y) = static_cast<std::int8_t>(hit - kLetters);
        }
        ++y;
    }
    if (y != kIconSide) throw std::runtime_error(source + ": " + std::to_string(y) + " rows, 32 expected");
    return icon;
}

namespace {

// Low byte first, as ICO and BMP want it on any host: 0x1234 goes out as 34 12.
void Put16(Bytes& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

Bytes EncodeIco(const IconMap& icon) {
    constexpr std::uint32_t kColorRow = kIconSide / 2;  // 4 bits a pixel, already 4-byte aligned
    constexpr std::uint32_t kMaskRow = kIconSide / 8;
    // (16 + 4) * 32 = 640 bytes of colour and mask rows; with the header and palette kImage is
    // 744.
    constexpr std::uint32_t kPixels = (kColorRow + kMaskRow) * kIconSide;
    constexpr std::uint32_t kImage = 40 + 16 * 4 + kPixels;
    Bytes out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    out.push_back(kIconSide);
    out.push_back(kIconSide);
    out.push_back(16);  // colours
    out.push_back(0);
    Put16(out, 0);  // planes and bit count are left to the image header
    Put16(out, 0);
    Put32(out, kImage);
    // Offset of the image: 6 bytes of file header and 16 of directory entry.
    Put32(out, 22);

    Put32(out, 40);
    Put32(out, kIconSide);
    Put32(out, kIconSide * 2);  // colour rows and mask rows
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, kPixels);
    // Resolution and colour counts; a zero count means the full 16 entries of a 4-bit palette.
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (const Rgb& c : kPalette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = kIconSide - 1; y >= 0; --y)
        for (int x = 0; x < kIconSide; x += 2) {
            // A clear pixel must be colour 0 as well as masked: the colours are combined with the
            // background by XOR, and black leaves it as it was.
            auto nibble = [&](int xx) { return icon.At(xx, y) == kClear ? 0 : icon.At(xx, y); };
            // The left pixel takes the high half: indices 9 and 15 make 0x9F.
            out.push_back(static_cast<std::uint8_t>((nibble(x) << 4) | nibble(x + 1)));
        }
    for (int y = kIconSide - 1; y >= 0; --y)
        for (int x = 0; x < kIconSide; x += 8) {
            std::uint8_t bits = 0;
            // The leftmost pixel is the top bit, and a set bit means transparent.
            for (int b = 0; b < 8; ++b)
                if (icon.At(x + b, y) == kClear) bits |= 0x80 >> b;
            out.push_back(bits);
        }
    return out;
}

Bytes EncodeBmp(const Picture& picture) {
    // Rows are padded to a multiple of four bytes: 75 pixels are 225 bytes, stored as 228.
    const std::uint32_t stride = (picture.width * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * picture.height;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + dataSize);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, picture.width);
    Put32(out, picture.height);  // positive: bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, dataSize);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.At(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (std::uint32_t pad = picture.width * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

Artwork BuildArtwork(const std::string& mapsDir) {
    Artwork art;
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "Form" + std::to_string(i);
        const std::string path = mapsDir + "/" + name + ".txt";
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        std::stringstream text;
        text << in.rdbuf();
        art.icons.push_back({name, ParseIconMap(text.str(), path)});
    }
    // The About box and the program carry Form6's left medal; derive them so
    // they cannot drift from it.
    const IconMap form6 = art.icons[5].map;  // a copy: the pushes below may reallocate
    IconMap about;
    about.index.fill(kClear);
    // Columns 0 to 15 land on 9 to 24; the rest stays clear.
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide / 2; ++x) about.At(x + 9, y) = form6.At(x, y);
    art.icons.push_back({"about", about});
    art.icons.push_back({"MAINICON", form6});

    art.photos.push_back({"Image7", RenderImage7()});
    art.photos.push_back({"Image1", RenderImage1()});
    art.photos.push_back({"Image2", RenderImage2()});
    return art;
}

}  // namespace art
