/*
 * Folds the monotonic clock's seconds and nanoseconds into one count of whole microseconds.
 */
#include "platform/posix/monotonic_clock.h"

#include <ctime>

namespace trez::posix {

std::uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace trez::posix
