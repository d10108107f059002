// Counts in summaries: "1 entry", "2 entries".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quorvel {

/// `n` followed by `one` when it is 1 and by `many` otherwise. Never fails.
inline std::string count_of(std::uint64_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace quorvel
