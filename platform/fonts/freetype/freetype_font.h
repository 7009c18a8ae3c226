// The FreeType implementation's own entry, for tests that point it at a
// missing file.
#pragma once
#include <memory>
#include <string>

#include "platform/core/font.h"

namespace trez {

// Where Font::Get looks for "MS Sans Serif".
inline constexpr const char* kMsSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// Font::Get without the cache, taking "MS Sans Serif" from `msSansSerifFile`.
std::shared_ptr<const Font> OpenFont(const FontSpec& spec, const std::string& msSansSerifFile);

}  // namespace trez
