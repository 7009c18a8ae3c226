// The Windows-1252 code page: every text of the program is in it.
#pragma once
#include <string>
#include <string_view>

namespace trez {

char32_t Cp1252ToUnicode(unsigned char byte);
std::string Cp1252ToUtf8(std::string_view text);
// The lower-case letter for an upper-case one; any other byte unchanged.
char Cp1252ToLower(char c);

}  // namespace trez
