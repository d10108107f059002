/*
 * Draws an integer between lo and hi, inclusive, whose logarithm is uniform; the clamp keeps the
 * result in range against floating-point rounding.
 */
#include "quorvel/test_support/rng.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::test {

std::uint32_t Rng::log_uniform(std::uint32_t lo, std::uint32_t hi) {
    const double u = static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53);
    const double v = std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo)));
    return static_cast<std::uint32_t>(std::min<double>(hi, std::max<double>(lo, v)));
}

}  // namespace quorvel::test
