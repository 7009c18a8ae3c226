// The system's colours, kept between the backend's reports of a change.
#include "platform/core/system_colors.h"

#include <array>
#include <optional>

#include "platform/core/internal.h"

namespace trez {
namespace {

// Indexed by the system's colour number, the low byte of a named colour.
std::array<std::optional<Pixel>, 32> g_kept;

std::optional<Pixel>* Slot(TColor named) {
    auto index = static_cast<std::uint32_t>(named) & 0xFFu;
    return index < g_kept.size() ? &g_kept[index] : nullptr;
}

}  // namespace

Pixel SystemColorPixel(TColor named) {
    if (!HasBackend()) return ClassicSystemColor(named);
    auto* slot = Slot(named);
    if (!slot) return CurrentBackend().SystemColor(named);
    if (!*slot) *slot = CurrentBackend().SystemColor(named);
    return **slot;
}

void ForgetSystemColors() { g_kept.fill(std::nullopt); }

void SystemColorsChanged() {
    if (!HasBackend()) return;
    bool changed = false;
    for (std::uint32_t i = 0; i < g_kept.size(); ++i) {
        if (!g_kept[i]) continue;
        Pixel now = CurrentBackend().SystemColor(static_cast<TColor>(0x80000000u | i));
        changed |= now != *g_kept[i];
        g_kept[i] = now;
    }
    // Every open window repaints in the new colours; hidden ones paint when shown.
    if (changed && Application)
        for (TForm* f : Application->Forms()) f->Invalidate();
}

}  // namespace trez
