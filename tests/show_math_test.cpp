// The show's own cosine and arc tangent: the correctly rounded float, checked against long double, at the
// arguments the show reaches and at the hard ones (zeros, tiny, next to multiples of pi/2, large phases).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/show_math.h"

namespace vk {
namespace {

float rounded_cos(float x) { return static_cast<float>(std::cos(static_cast<long double>(x))); }
float rounded_atan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
}

// The floats nearest to k pi/2 and their neighbours, where the cosine is smallest and the argument's
// reduction loses the most, over the flight's range and well beyond it.
std::vector<float> near_quarter_turns() {
    std::vector<float> xs;
    for (long k = 1; k < (1L << 24); k = k < 64 ? k + 1 : k * 3 + 1) {
        const float x = static_cast<float>(static_cast<long double>(k) * std::numbers::pi_v<long double> / 2);
        for (float v : {x, std::nextafter(x, 0.0f), std::nextafter(x, 1e30f)}) {
            xs.push_back(v);
            xs.push_back(-v);
        }
    }
    return xs;
}

TEST(ShowMath, CosineIsTheCorrectlyRoundedFloat) {
    std::vector<float> xs = {
        0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min(), 1e-20f,
        3.4526698e-4f, 1e-3f, 0.5f, 1.0f, -1.0f,
        // x / 100 for a hill's column: glibc's cosf gives the float below the true cosine here, musl's the
        // nearest, and the column is one pixel lower on the page than in the window.
        std::bit_cast<float>(0x407c28e8u),
        // The flight's phases just before they wrap, and its sums of position and phase.
        6.28f, 6.29f, 6.2831855f, 12.566371f, 25.1f, 47.3f, 60.0f,
        // Large phases, after hours of a phase that never wrapped.
        1000.01f, 12345.67f, 1e5f, 8388607.5f, 16777215.0f, 3e7f, 6.7e7f, -6.7e7f};
    for (float v : near_quarter_turns()) xs.push_back(v);
    for (float x : xs) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(show_cos(x)), std::bit_cast<std::uint32_t>(rounded_cos(x)))
            << "cos(" << std::hexfloat << x << ") = " << show_cos(x) << ", not " << rounded_cos(x);
    }
}

// A sweep over every 4099th float from 0 to 2^13, past everything the show feeds its cosine.
TEST(ShowMath, CosineSweepIsCorrectlyRounded) {
    const std::uint32_t end = std::bit_cast<std::uint32_t>(8192.0f);
    for (std::uint32_t bits = 0; bits < end; bits += 4099) {
        const float x = std::bit_cast<float>(bits);
        ASSERT_EQ(show_cos(x), rounded_cos(x)) << "cos(" << std::hexfloat << x << ")";
        ASSERT_EQ(show_cos(-x), rounded_cos(x)) << "cos(" << std::hexfloat << -x << ")";
    }
}

TEST(ShowMath, CosineOfInfinityAndNaNIsNaN) {
    for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(show_cos(x))) << x;
    }
}

// Every pixel offset of an outline up to 700 pixels each way, as the arcs ask.
TEST(ShowMath, ArcTangentOfPixelOffsetsIsTheCorrectlyRoundedFloat) {
    for (int y = -700; y <= 700; y += 7) {
        for (int x = -700; x <= 700; ++x) {
            const float fy = static_cast<float>(y), fx = static_cast<float>(x);
            ASSERT_EQ(show_atan2(fy, fx), rounded_atan2(fy, fx)) << "atan2(" << y << ", " << x << ")";
        }
    }
}

TEST(ShowMath, ArcTangentAtTheHardRatios) {
    const float t8 = static_cast<float>(std::tan(std::numbers::pi_v<long double> / 8));
    const std::vector<float> values = {1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), t8,
                                       std::nextafter(t8, 0.0f), std::nextafter(t8, 1.0f), 1e-30f, 3e-39f,
                                       1e30f, 3.0e38f, 0.5f, 2.4142137f};
    for (float y : values) {
        for (float x : {1.0f, -1.0f, 7.0f, -1e-3f}) {
            for (float sy : {1.0f, -1.0f}) {
                EXPECT_EQ(show_atan2(sy * y, x), rounded_atan2(sy * y, x))
                    << "atan2(" << std::hexfloat << sy * y << ", " << x << ")";
            }
        }
    }
}

TEST(ShowMath, ArcTangentOfZerosInfinitiesAndNaN) {
    constexpr float inf = std::numeric_limits<float>::infinity(), pi = std::numbers::pi_v<float>;
    struct Case {
        float y, x, angle;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f},   {-0.0f, 0.0f, -0.0f}, {0.0f, -0.0f, pi},     {-0.0f, -0.0f, -pi},
                          {0.0f, -5.0f, pi},    {-0.0f, -5.0f, -pi},  {3.0f, 0.0f, pi / 2},  {-3.0f, -0.0f, -pi / 2},
                          {inf, inf, pi / 4},   {inf, -inf, 3 * pi / 4}, {-inf, 2.0f, -pi / 2}, {1.0f, inf, 0.0f},
                          {-1.0f, -inf, -pi}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(show_atan2(c.y, c.x)), std::bit_cast<std::uint32_t>(c.angle))
            << "atan2(" << c.y << ", " << c.x << ") = " << show_atan2(c.y, c.x);
    }
    EXPECT_TRUE(std::isnan(show_atan2(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
    EXPECT_TRUE(std::isnan(show_atan2(1.0f, std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace vk
