// The font cache: one object per face and height asked for.
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/font.h"

namespace trez {

std::shared_ptr<const Font> Font::Get(const FontSpec& spec) {
    static std::mutex m;
    static std::map<std::pair<std::string, int>, std::shared_ptr<const Font>> cache;
    std::lock_guard lock(m);
    auto& slot = cache[{spec.name, spec.height}];
    if (!slot) slot = OpenSystemFont(spec);
    return slot;
}

}  // namespace trez
