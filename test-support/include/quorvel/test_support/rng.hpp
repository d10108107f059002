// The pseudo-random numbers generated inputs are made from: the same sequence on every machine, so a
// seed names one input for good.
#pragma once

#include <cstdint>

namespace quorvel::test {

/// splitmix64: small, fast and portable.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) * n >> 32); }
    /// Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }
    /// Log-uniform in [lo, hi]: many small values, a few large ones, as entry sizes are.
    std::uint32_t log_uniform(std::uint32_t lo, std::uint32_t hi);

private:
    std::uint64_t state_;
};

}  // namespace quorvel::test
