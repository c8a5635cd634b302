// The show's pseudo-random sequence: a PCG32 generator, restartable from a seed.
#pragma once

#include <cstdint>

namespace vk {

class Random {
public:
    void seed(float seed);
    // Uniform in [0, 1): 24 random bits, so every value is exact in a single and 1.0 never comes.
    float unit();

private:
    std::uint32_t next();
    std::uint64_t state_ = 0x853c49e6748fea9bULL;
    std::uint64_t increment_ = 0xda3e39cb94b95bdbULL;
};

}  // namespace vk
