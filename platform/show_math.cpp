#include "platform/show_math.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace vk {

namespace {

// pi/2 in three parts: the first two have 27 significant bits, so that k times them is exact for
// |k| < 2^26, and the third is the rest rounded to double.
constexpr double kHalfPi1 = 0x1.921fb54p+0;
constexpr double kHalfPi2 = 0x1.10b461p-30;
constexpr double kHalfPi3 = 0x1.a62633145c06ep-58;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kReductionLimit = 0x1p26;
// tan(pi/8): above it the arc tangent is taken about pi/4, so that the series' argument stays below it.
constexpr double kTanEighthPi = 0.41421356237309503;

constexpr int kTaylorTerms = 9;
constexpr int kArcTangentTerms = 21;

// 1 / ((2n - 1) 2n) and 1 / (2n (2n + 1)): the ratios of consecutive Taylor terms of cos and sin.
constexpr std::array<double, kTaylorTerms + 1> ratios(int offset) {
    std::array<double, kTaylorTerms + 1> r{};
    for (int n = 1; n <= kTaylorTerms; ++n) r[n] = 1.0 / ((2.0 * n - 1 + offset) * (2.0 * n + offset));
    return r;
}
constexpr auto kCosRatios = ratios(0);
constexpr auto kSinRatios = ratios(1);

// 1 / (2n + 1), the arc tangent's Taylor coefficients but for their signs.
constexpr std::array<double, kArcTangentTerms> odd_reciprocals() {
    std::array<double, kArcTangentTerms> r{};
    for (int n = 0; n < kArcTangentTerms; ++n) r[n] = 1.0 / (2.0 * n + 1);
    return r;
}
constexpr auto kOddReciprocals = odd_reciprocals();

// cos r for |r| <= pi/4, nested: 1 - z/2 (1 - z/12 (1 - z/30 ...)), z = r^2. The first term left out
// is below 2^-67.
double cos_near_zero(double r) {
    const double z = r * r;
    double c = 1;
    for (int n = kTaylorTerms; n >= 1; --n) c = 1 - z * kCosRatios[n] * c;
    return c;
}

// sin r for |r| <= pi/4, nested in the same way; the first term left out is below 2^-63 of r.
double sin_near_zero(double r) {
    const double z = r * r;
    double s = 1;
    for (int n = kTaylorTerms; n >= 1; --n) s = 1 - z * kSinRatios[n] * s;
    return r * s;
}

// atan v for |v| <= tan(pi/8), Taylor's series in Horner's form; the first term left out is below
// 2^-56 of the result.
double atan_series(double v) {
    const double z = v * v;
    double s = 0;
    for (int n = kArcTangentTerms - 1; n >= 0; --n) s = kOddReciprocals[n] - z * s;
    return v * s;
}

// atan u for 0 <= u <= 1.
double atan_unit(double u) {
    if (u <= kTanEighthPi) return atan_series(u);
    return kQuarterPi + atan_series((u - 1) / (u + 1));
}

}  // namespace

float show_cos(float x) {
    if (!std::isfinite(x)) return x - x;  // NaN for infinities and NaN
    double d = x;
    if (!(std::fabs(d) < kReductionLimit)) d = std::fmod(d, kTwoPi);
    const double k = std::nearbyint(d * kTwoOverPi);
    // d - k P1 is exact (k P1 is, and the two are within a factor of 2 of each other when k != 0).
    const double r = ((d - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    switch (static_cast<std::int64_t>(k) & 3) {
        case 0: return static_cast<float>(cos_near_zero(r));
        case 1: return static_cast<float>(-sin_near_zero(r));
        case 2: return static_cast<float>(-cos_near_zero(r));
        default: return static_cast<float>(sin_near_zero(r));
    }
}

float show_atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double a = std::fabs(static_cast<double>(y)), b = std::fabs(static_cast<double>(x));
    double angle;  // of (b, a), in [0, pi/2]
    if (std::isinf(a) && std::isinf(b)) {
        angle = kQuarterPi;
    } else if (a <= b) {
        angle = a == 0 ? 0 : atan_unit(a / b);
    } else {
        angle = kHalfPi - atan_unit(b / a);
    }
    if (std::signbit(x)) angle = kPi - angle;
    return static_cast<float>(std::signbit(y) ? -angle : angle);
}

}  // namespace vk
