// Counts in messages: "1 entry", "2 entries"; the one place that picks a word by a count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quorvel {

/// `one` when `n` is 1, `many` otherwise: a noun, or a verb that agrees with a count. Never fails.
constexpr std::string_view plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return n == 1 ? one : many;
}

/// `n` followed by `one` when it is 1 and by `many` otherwise. Never fails.
inline std::string count_of(std::uint64_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, plural(n, one, many));
}

}  // namespace quorvel
