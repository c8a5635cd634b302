#include "platform/random.h"

#include <bit>
#include <cstring>

namespace vk {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
}  // namespace

void Random::seed(float seed) {
    // Every bit of the single counts, so seeds a tick apart start quite different sequences.
    // Copied rather than std::bit_cast: the web build's C++ library does not have it yet.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    std::uint64_t mix = bits;
    state_ = splitmix64(mix);
    increment_ = splitmix64(mix) | 1;
    next();
}

std::uint32_t Random::next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment_;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<std::uint32_t>(old >> 59);
    return std::rotr(xorshifted, static_cast<int>(rot));
}

float Random::unit() { return static_cast<float>(next() >> 8) * 0x1.0p-24f; }

}  // namespace vk
