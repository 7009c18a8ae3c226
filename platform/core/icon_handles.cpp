// Icon handles: numbers the core hands out for window icons.
#include <map>

#include "platform/core/internal.h"

namespace trez {
namespace {
std::map<HICON, const Image*> g_icons;
HICON g_next_icon = 0x00010001;
}  // namespace

HICON RegisterIconImage(const Image* image) {
    HICON h = g_next_icon++;
    g_icons[h] = image;
    return h;
}

void UnregisterIconImage(HICON h) { g_icons.erase(h); }

const Image* IconImage(HICON h) {
    auto it = g_icons.find(h);
    return it == g_icons.end() ? nullptr : it->second;
}

}  // namespace trez
