// MulDiv of the original platform: the scaling arithmetic forms and the
// program share.
#include <cstdlib>

#include "platform/core/vcl.h"

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long p = static_cast<long long>(number) * numerator;
    const long long q = denominator;
    long long r = (std::llabs(p) * 2 + std::llabs(q)) / (std::llabs(q) * 2);
    return static_cast<int>((p < 0) != (q < 0) ? -r : r);
}
