// The tick counter of the original platform: milliseconds that advance once
// per system timer period (1/64 s), whatever finer clock a backend reads.
#pragma once
#include <cstdint>

namespace trez {

inline constexpr std::uint32_t kTimerPeriodUs = 15625;

// Milliseconds at the start of the period `us` falls in, wrapping at 32 bits.
constexpr std::uint32_t TicksFromMicroseconds(std::uint64_t us) {
    return static_cast<std::uint32_t>(us / kTimerPeriodUs * kTimerPeriodUs / 1000u);
}

}  // namespace trez
