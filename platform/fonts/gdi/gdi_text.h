// Text through GDI, the system's own fonts: the system side of the Windows
// font. The core's names clash with <windows.h>, so only gdi_text.cpp
// includes it and this seam carries plain types.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trez::gdi {

using FontHandle = std::uintptr_t;  // 0 is none

struct FaceInfo {
    std::string face;  // the face the system chose
    int ascent = 0, descent = 0;
};

// `height` is lfHeight. Returns 0 if the system gives no font at all.
FontHandle OpenFont(std::string_view name, int height, FaceInfo& info);
void CloseFont(FontHandle font);
// Text is Windows-1252 bytes.
int TextWidth(FontHandle font, std::string_view text);
// Coverage (0..255) of the text drawn at the top-left of a width x height cell.
std::vector<std::uint8_t> RenderText(FontHandle font, std::string_view text, int width, int height);

}  // namespace trez::gdi
