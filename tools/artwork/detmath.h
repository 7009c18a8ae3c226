// Arithmetic that gives the same bits on every machine: only + - * / and
// sqrt, which IEEE rounds exactly, so the pictures never depend on a libm.
#pragma once
#include <cmath>
#include <cstdint>

namespace art::dm {

constexpr double kPi = 3.14159265358979323846;

inline double Floor(double v) { return std::floor(v); }  // exact
inline double Sqrt(double v) { return std::sqrt(v); }    // correctly rounded
inline double Clamp(double v, double lo = 0.0, double hi = 1.0) { return v < lo ? lo : v > hi ? hi : v; }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double Smooth(double e0, double e1, double v) {
    const double t = Clamp((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

inline double Sin(double x) {
    // Reduce to [-pi, pi], then to [-pi/2, pi/2], then a Taylor series.
    x -= 2 * kPi * Floor((x + kPi) / (2 * kPi));
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int k = 1; k < 10; ++k) {
        term *= -x2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}
inline double Cos(double x) { return Sin(x + kPi / 2); }

inline double Atan(double v) {
    // atan(v) = 2 atan(v / (1 + sqrt(1 + v^2))), applied twice to shrink v.
    bool flip = false;
    if (v > 1 || v < -1) {
        flip = true;
        v = 1 / v;
    }
    for (int i = 0; i < 2; ++i) v = v / (1 + Sqrt(1 + v * v));
    const double v2 = v * v;
    double term = v, sum = v;
    for (int k = 1; k < 12; ++k) {
        term *= -v2;
        sum += term / (2 * k + 1);
    }
    sum *= 4;
    if (flip) sum = (sum > 0 ? kPi / 2 : -kPi / 2) - sum;
    return sum;
}
inline double Atan2(double y, double x) {
    if (x > 0) return Atan(y / x);
    if (x < 0) return y >= 0 ? Atan(y / x) + kPi : Atan(y / x) - kPi;
    return y > 0 ? kPi / 2 : y < 0 ? -kPi / 2 : 0;
}

// Integer hash to [0, 1).
inline double Hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ (std::uint64_t(seed) << 32);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFF) / 16777216.0;
}

// Smooth value noise in [0, 1).
inline double Noise(double x, double y, std::uint32_t seed) {
    const double fx = Floor(x), fy = Floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = Smooth(0, 1, x - fx), ty = Smooth(0, 1, y - fy);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

}  // namespace art::dm
