// The clock every wait and deadline of a Unix backend is measured on: it
// never jumps when the wall clock is set.
#pragma once
#include <cstdint>

namespace trez::posix {

std::uint64_t MonotonicUs();
inline std::int64_t MonotonicMs() { return static_cast<std::int64_t>(MonotonicUs() / 1000); }

}  // namespace trez::posix
