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

// The first microsecond of the period after the one `us` falls in: when a
// counter read at `us` shows its next value.
constexpr std::uint64_t NextTickMicroseconds(std::uint64_t us) { return (us / kTimerPeriodUs + 1) * kTimerPeriodUs; }

// Milliseconds to wait from `us` for the counter's next value, rounded up so
// that a wait never ends before it.
constexpr int MillisecondsToNextTick(std::uint64_t us) {
    return static_cast<int>((NextTickMicroseconds(us) - us + 999) / 1000);
}

}  // namespace trez
