// The font cache: one object per face and height asked for, the most
// recently used kept.
#include <algorithm>
#include <list>
#include <mutex>
#include <utility>

#include "platform/core/font.h"

namespace trez {

std::shared_ptr<const Font> Font::Get(const FontSpec& spec) {
    // Least recently used first. Our windows ask for a handful of fonts;
    // the bound only matters when layouts name many.
    using Entry = std::pair<std::pair<std::string, int>, std::shared_ptr<const Font>>;
    static std::mutex m;
    static std::list<Entry> cache;
    std::lock_guard lock(m);
    const std::pair<std::string, int> key{spec.name, spec.height};
    auto it = std::find_if(cache.begin(), cache.end(), [&](const Entry& e) { return e.first == key; });
    if (it != cache.end()) {
        cache.splice(cache.end(), cache, it);
        return it->second;
    }
    auto font = OpenSystemFont(spec);
    if (cache.size() >= kFontCacheSize) cache.pop_front();
    cache.emplace_back(key, font);
    return font;
}

}  // namespace trez
