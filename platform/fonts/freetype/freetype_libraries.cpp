/*
 * Lists, for each of the two function tables, the slots a loader needs to fill it: the library's
 * name prefix and the rest of the name, which is also the field's name, so "FT_" and Init_FreeType
 * make FT_Init_FreeType.
 */
#include "platform/fonts/freetype/freetype_libraries.h"

namespace trez {

// The 14 is the number of fields in FreeTypeFunctions. A function added there needs its slot here
// and a higher count both here and in the header.
std::array<posix::LibrarySlot, 14> Slots(FreeTypeFunctions& fns) {
    return {
        TREZ_LIBRARY_SLOT("FT_", Init_FreeType), TREZ_LIBRARY_SLOT("FT_", Done_FreeType),
        TREZ_LIBRARY_SLOT("FT_", New_Face),      TREZ_LIBRARY_SLOT("FT_", Done_Face),
        TREZ_LIBRARY_SLOT("FT_", Select_Charmap), TREZ_LIBRARY_SLOT("FT_", Set_Charmap),
        TREZ_LIBRARY_SLOT("FT_", Get_Sfnt_Table), TREZ_LIBRARY_SLOT("FT_", Set_Char_Size),
        TREZ_LIBRARY_SLOT("FT_", Select_Size),   TREZ_LIBRARY_SLOT("FT_", Load_Char),
        TREZ_LIBRARY_SLOT("FT_", Load_Glyph),    TREZ_LIBRARY_SLOT("FT_", Bitmap_Init),
        TREZ_LIBRARY_SLOT("FT_", Bitmap_Convert), TREZ_LIBRARY_SLOT("FT_", Bitmap_Done),
    };
}

// Overloaded on the table type. The 11 follows the fields of FontconfigFunctions in the same way.
std::array<posix::LibrarySlot, 11> Slots(FontconfigFunctions& fns) {
    return {
        TREZ_LIBRARY_SLOT("Fc", Init),           TREZ_LIBRARY_SLOT("Fc", Fini),
        TREZ_LIBRARY_SLOT("Fc", PatternCreate),  TREZ_LIBRARY_SLOT("Fc", PatternDestroy),
        TREZ_LIBRARY_SLOT("Fc", PatternAddString), TREZ_LIBRARY_SLOT("Fc", PatternGetString),
        TREZ_LIBRARY_SLOT("Fc", PatternGetInteger), TREZ_LIBRARY_SLOT("Fc", ConfigSubstitute),
        TREZ_LIBRARY_SLOT("Fc", DefaultSubstitute), TREZ_LIBRARY_SLOT("Fc", FontSort),
        TREZ_LIBRARY_SLOT("Fc", FontSetDestroy),
    };
}

}  // namespace trez
