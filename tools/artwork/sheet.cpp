// One picture with every icon (enlarged and at tray size) and the photographs,
// to look at the artwork the way a reviewer would.
#include "artwork.h"

namespace art {
namespace {

constexpr Rgb kBackdrop{212, 208, 200};
constexpr Rgb kTray{58, 110, 165};

void Fill(Picture& p, int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) p.At(x, y) = c;
}

// Transparent pixels show a checkerboard, so they cannot pass for black.
void IconScaled(Picture& p, int x0, int y0, const IconMap& icon, int scale) {
    for (int y = 0; y < kIconSide * scale; ++y)
        for (int x = 0; x < kIconSide * scale; ++x) {
            const int i = icon.At(x / scale, y / scale);
            const bool dark = ((x / 4) + (y / 4)) % 2;
            p.At(x0 + x, y0 + y) = i == kClear ? (dark ? Rgb{150, 150, 150} : Rgb{235, 235, 235}) : kPalette[i];
        }
}

// Halved the way a tray shrinks an icon: each pixel the mean of four, over
// the tray's own colour where they are transparent.
void IconHalved(Picture& p, int x0, int y0, const IconMap& icon, int zoom, Rgb ground) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const int i = icon.At(2 * x + k % 2, 2 * y + k / 2);
                const Rgb c = i == kClear ? ground : kPalette[i];
                r += c.r, g += c.g, b += c.b;
            }
            Fill(p, x0 + x * zoom, y0 + y * zoom, zoom, zoom,
                 Rgb{static_cast<std::uint8_t>(r / 4), static_cast<std::uint8_t>(g / 4), static_cast<std::uint8_t>(b / 4)});
        }
}

void IconNative(Picture& p, int x0, int y0, const IconMap& icon, Rgb ground) {
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x) {
            const int i = icon.At(x, y);
            p.At(x0 + x, y0 + y) = i == kClear ? ground : kPalette[i];
        }
}

void PhotoScaled(Picture& p, int x0, int y0, const Picture& photo, int scale) {
    for (int y = 0; y < photo.height * scale; ++y)
        for (int x = 0; x < photo.width * scale; ++x) p.At(x0 + x, y0 + y) = photo.At(x / scale, y / scale);
}

}  // namespace

Picture ContactSheet(const Artwork& art) {
    constexpr int kGap = 8, kBig = kIconSide * 8;
    const int n = static_cast<int>(art.icons.size());
    Picture sheet;
    sheet.width = kGap + 5 * (kBig + kGap);
    const int iconRows = (n + 4) / 5;
    int photosHeight = 0, photosWidth = kGap;
    for (auto& ph : art.photos) {
        photosHeight = std::max(photosHeight, ph.picture.height * 3);
        photosWidth += ph.picture.width * 3 + kGap;
    }
    sheet.width = std::max(sheet.width, photosWidth);
    const int trayBar = 16 * 4 + 2 * kGap;
    sheet.height = kGap + iconRows * (kBig + kGap) + 2 * (trayBar + kGap) + 48 + photosHeight + 2 * kGap + 80;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, kBackdrop);

    int y = kGap;
    for (int i = 0; i < n; ++i) {
        const int col = i % 5, row = i / 5;
        IconScaled(sheet, kGap + col * (kBig + kGap), y + row * (kBig + kGap), art.icons[i].map, 8);
    }
    y += iconRows * (kBig + kGap);

    // The tray's view: native 32x32, then halved to 16x16 (and that enlarged x4).
    Fill(sheet, 0, y, sheet.width, trayBar, kTray);
    for (int i = 0; i < n; ++i) IconNative(sheet, kGap + i * (kIconSide + 4), y + kGap, art.icons[i].map, kTray);
    const int halvedX = kGap + n * (kIconSide + 4) + 3 * kGap;
    for (int i = 0; i < n; ++i) IconHalved(sheet, halvedX + i * 20, y + kGap, art.icons[i].map, 1, kTray);
    y += trayBar + kGap;
    Fill(sheet, 0, y, sheet.width, trayBar, kTray);
    for (int i = 0; i < n; ++i) IconHalved(sheet, kGap + i * (64 + kGap), y + kGap, art.icons[i].map, 4, kTray);
    y += trayBar + kGap;

    // Photographs at their size on the About box's white, then x3.
    int x = kGap;
    Fill(sheet, 0, y, sheet.width, 80 + kGap, Rgb{255, 255, 255});
    for (auto& ph : art.photos) {
        PhotoScaled(sheet, x, y + 4, ph.picture, 1);
        x += ph.picture.width + 2 * kGap;
    }
    y += 80 + kGap + kGap;
    x = kGap;
    for (auto& ph : art.photos) {
        PhotoScaled(sheet, x, y, ph.picture, 3);
        x += ph.picture.width * 3 + kGap;
    }
    return sheet;
}

}  // namespace art
