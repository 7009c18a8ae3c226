/*
 * Opens, measures and draws fonts through one shared memory device context. Each call selects what
 * it needs into that context and puts the old object back before it returns, so no font or bitmap
 * stays selected between calls; GDI does not delete an object that is still selected. Handles
 * leave as plain integers and are cast back to HFONT on the way in. Fonts and bitmaps are created
 * through Held and released through DeleteHeld, which must stay paired.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/fonts/gdi/gdi_text.h"

#include "platform/win32/win32_gdi_count.h"

namespace trez::gdi {

using win32::DeleteHeld;
using win32::Held;

namespace {

// One memory device context for measuring and drawing; the program has one thread.
HDC Dc() {
    // Created on the first call and then kept for the rest of the run.
    static HDC dc = Held(CreateCompatibleDC(nullptr));
    return dc;
}

}  // namespace

FontHandle OpenFont(std::string_view name, int height, FaceInfo& info) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Grey edges where the face is scalable, never colour fringes.
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // Cuts a longer name to 31 characters and a terminating zero. The temporary string supplies
    // the terminator that a string_view need not have.
    lstrcpynA(lf.lfFaceName, std::string(name).c_str(), LF_FACESIZE);
    HFONT font = Held(CreateFontIndirectA(&lf));
    if (!font) return 0;
    // Metrics and face name can be read only from a context that has the font selected; they
    // describe the face GDI really chose, not the request.
    HGDIOBJ old = SelectObject(Dc(), font);
    TEXTMETRICA tm{};
    char face[LF_FACESIZE] = {};
    GetTextMetricsA(Dc(), &tm);
    GetTextFaceA(Dc(), LF_FACESIZE, face);
    SelectObject(Dc(), old);
    info.face = face;
    info.ascent = tm.tmAscent;
    info.descent = tm.tmDescent;
    return reinterpret_cast<FontHandle>(font);
}

void CloseFont(FontHandle font) { DeleteHeld(reinterpret_cast<HFONT>(font)); }

int TextWidth(FontHandle font, std::string_view text) {
    if (text.empty()) return 0;
    HGDIOBJ old = SelectObject(Dc(), reinterpret_cast<HFONT>(font));
    SIZE size{};
    GetTextExtentPoint32A(Dc(), text.data(), static_cast<int>(text.size()), &size);
    SelectObject(Dc(), old);
    return size.cx;
}

std::vector<std::uint8_t> RenderText(FontHandle font, std::string_view text, int width, int height) {
    std::vector<std::uint8_t> coverage;
    if (width <= 0 || height <= 0 || text.empty()) return coverage;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first pixel in memory is the top left
    // one and the rows come in the order of the coverage map.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, which lets the copy below run through the
    // bitmap as one flat array.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = Held(CreateDIBSection(Dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp) return coverage;
    HGDIOBJ old_bmp = SelectObject(Dc(), bmp);
    HGDIOBJ old_font = SelectObject(Dc(), reinterpret_cast<HFONT>(font));
    // White on black: the green channel is the coverage.
    RECT all{0, 0, width, height};
    FillRect(Dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(Dc(), TRANSPARENT);
    SetTextColor(Dc(), RGB(255, 255, 255));
    SetTextAlign(Dc(), TA_TOP | TA_LEFT | TA_NOUPDATECP);
    TextOutA(Dc(), 0, 0, text.data(), static_cast<int>(text.size()));
    // GDI may batch drawing calls. Without the flush the pixels could be read before the text has
    // reached them.
    GdiFlush();
    const auto* px = static_cast<const std::uint32_t*>(bits);
    coverage.resize(static_cast<size_t>(width) * height);
    // The pixel is 0x00RRGGBB, so a shift by 8 brings green down: 0x00808080 gives 128.
    for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<std::uint8_t>((px[i] >> 8) & 0xFF);
    // The bitmap has to be out of the context before it is deleted.
    SelectObject(Dc(), old_font);
    SelectObject(Dc(), old_bmp);
    DeleteHeld(bmp);
    return coverage;
}

}  // namespace trez::gdi
