// The files fontconfig gives for face names, found in a short-lived child
// process: what fontconfig reads (its configuration, the caches of every face
// on the system) and the heap and stack it leaves behind never enter the
// program, which keeps only the answer.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/freetype/freetype_libraries.h"

namespace trez {

struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;  // as installed
    bool fallback = true;
    bool operator==(const FaceFile&) const = default;
};

// Face names compare without regard to case, as the system's do.
bool SameFaceName(std::string_view a, std::string_view b);

using FoundFaces = std::map<std::string, std::vector<FaceFile>>;

// Up to `candidates` files per name, best first. Null when fontconfig cannot
// be loaded (it has said so on stderr). Where no child can be made, the
// search runs here, and fontconfig is let go again at once.
std::optional<FoundFaces> SearchFaces(posix::LoadedLibrary<FontconfigFunctions>& fontconfig,
                                      const std::vector<std::string>& names, std::size_t candidates);

// The answer as the child writes it, and read back; a damaged answer keeps
// what came before the damage.
std::string EncodeFoundFaces(const std::optional<FoundFaces>& found);
std::optional<FoundFaces> DecodeFoundFaces(const std::string& bytes);

}  // namespace trez
