// The FreeType implementation's own entries, for tests that point it at a
// missing file or at libraries that are not there.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/font.h"
#include "platform/fonts/freetype/face_search.h"
#include "platform/fonts/freetype/freetype_libraries.h"

namespace trez {

// Where Font::Get looks for "MS Sans Serif".
inline constexpr const char* kMsSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// Text through FreeType, with the faces fontconfig finds for names that are
// not opened by path. FreeType is loaded on first use; fontconfig only in
// the child process that searches.
class FreeTypeText {
public:
    FreeTypeText(std::string freetype, std::string fontconfig);
    // After every font it opened is gone.
    ~FreeTypeText();
    FreeTypeText(const FreeTypeText&) = delete;
    FreeTypeText& operator=(const FreeTypeText&) = delete;
    static FreeTypeText& System();

    // Font::Get without the cache, taking "MS Sans Serif" from `msSansSerifFile`.
    // Without FreeType, a font that measures text and draws none.
    std::shared_ptr<const Font> Open(const FontSpec& spec, const std::string& msSansSerifFile);
    // Looks up, in one go, the files of the faces named that are not yet known.
    void FindFaces(const std::vector<std::string>& names, const std::string& msSansSerifFile);

    // For the fonts it opened. Null without FreeType.
    const FreeTypeFunctions* FreeType();
    FT_Library Library() const { return library_; }
    void CloseFace(FT_Face face);

    // Files kept per name.
    static constexpr std::size_t kCandidates = 4;

private:
    FT_Face OpenFace(const std::string& path, int index);

    posix::LoadedLibrary<FreeTypeFunctions> freetype_;
    posix::LoadedLibrary<FontconfigFunctions> fontconfig_;
    std::mutex library_mutex_;  // the FreeType library object: faces made and freed
    FT_Library library_ = nullptr;
    std::mutex found_mutex_;
    FoundFaces found_;  // by lower-case name
    bool no_fontconfig_ = false;
};

// FreeTypeText::System().Open.
std::shared_ptr<const Font> OpenFont(const FontSpec& spec, const std::string& msSansSerifFile);

}  // namespace trez
