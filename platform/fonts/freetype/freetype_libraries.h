// The functions the program takes from FreeType and fontconfig, which are
// loaded when text is first needed: start-up links neither, and the program
// runs on (without text) where one is missing.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <array>

#include "platform/posix/loaded_library.h"

namespace trez {

struct FreeTypeFunctions {
    decltype(&FT_Init_FreeType) Init_FreeType;
    decltype(&FT_Done_FreeType) Done_FreeType;
    decltype(&FT_New_Face) New_Face;
    decltype(&FT_Done_Face) Done_Face;
    decltype(&FT_Select_Charmap) Select_Charmap;
    decltype(&FT_Set_Charmap) Set_Charmap;
    decltype(&FT_Get_Sfnt_Table) Get_Sfnt_Table;
    decltype(&FT_Set_Char_Size) Set_Char_Size;
    decltype(&FT_Select_Size) Select_Size;
    decltype(&FT_Load_Char) Load_Char;
    decltype(&FT_Load_Glyph) Load_Glyph;
    decltype(&FT_Bitmap_Init) Bitmap_Init;
    decltype(&FT_Bitmap_Convert) Bitmap_Convert;
    decltype(&FT_Bitmap_Done) Bitmap_Done;
};

struct FontconfigFunctions {
    decltype(&FcInit) Init;
    decltype(&FcFini) Fini;
    decltype(&FcPatternCreate) PatternCreate;
    decltype(&FcPatternDestroy) PatternDestroy;
    decltype(&FcPatternAddString) PatternAddString;
    decltype(&FcPatternGetString) PatternGetString;
    decltype(&FcPatternGetInteger) PatternGetInteger;
    decltype(&FcConfigSubstitute) ConfigSubstitute;
    decltype(&FcDefaultSubstitute) DefaultSubstitute;
    decltype(&FcFontSort) FontSort;
    decltype(&FcFontSetDestroy) FontSetDestroy;
};

std::array<posix::LibrarySlot, 14> Slots(FreeTypeFunctions& fns);
std::array<posix::LibrarySlot, 11> Slots(FontconfigFunctions& fns);

}  // namespace trez
