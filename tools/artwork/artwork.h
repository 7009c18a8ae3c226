// The artwork generator: icons from text pixel maps, pictures from code.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

using Bytes = std::vector<std::uint8_t>;

// One 32x32 icon as palette indices; kClear marks a transparent pixel.
constexpr int kIconSide = 32;
constexpr std::int8_t kClear = -1;
struct IconMap {
    std::array<std::int8_t, kIconSide * kIconSide> index{};
    std::int8_t& At(int x, int y) { return index[y * kIconSide + x]; }
    std::int8_t At(int x, int y) const { return index[y * kIconSide + x]; }
};

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Rgb&) const = default;
};

// The standard 16-colour palette and the map letter of each entry.
extern const std::array<Rgb, 16> kPalette;
extern const char kLetters[17];  // index order; '.' is transparent

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top row first
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A named output file and the image behind it (for the contact sheet).
struct Artwork {
    struct Icon {
        std::string name;
        IconMap map;
    };
    struct Photo {
        std::string name;
        Picture picture;
    };
    std::vector<Icon> icons;
    std::vector<Photo> photos;
};

// Throws std::runtime_error with the file and line on a bad map.
IconMap ParseIconMap(const std::string& text, const std::string& source);
Bytes EncodeIco(const IconMap& icon);
Bytes EncodeBmp(const Picture& picture);
Bytes EncodePng(const Picture& picture);

// Every icon (from the maps in mapsDir) and every picture, in file order.
Artwork BuildArtwork(const std::string& mapsDir);

Picture RenderImage7();
Picture RenderImage1();
Picture RenderImage2();

Picture ContactSheet(const Artwork& artwork);

}  // namespace art
