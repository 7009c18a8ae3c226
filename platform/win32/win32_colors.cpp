/*
 * Asks Windows for a colour and swaps its red and blue bytes: 0x00112233 comes back as 0xFF332211.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32/win32_colors.h"

namespace trez::win32::native {

std::uint32_t SystemColor(int index) {
    const COLORREF c = GetSysColor(index);  // 0x00BBGGRR
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace trez::win32::native
