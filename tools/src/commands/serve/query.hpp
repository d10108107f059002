// The parts of a request target: the path's segments and the query's parameters, decoded and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/tools/error.hpp"

namespace quorvel {

/// `text` with each %XX replaced by its byte and, when `plus_is_space`, each "+" by a space. Fails on a
/// "%" not followed by two hexadecimal digits, and on a decoded NUL byte.
Result<std::string> percent_decode(std::string_view text, bool plus_is_space);

/// The request target split at its first "?": the path and the query (empty without one).
std::pair<std::string_view, std::string_view> split_target(std::string_view target);

/// The decoded segments of an absolute path: "/api/inputs/0" gives {"api", "inputs", "0"}; "/" gives none.
/// Fails when the path does not begin with "/", a segment does not decode, or one is empty, "." or "..".
Result<std::vector<std::string>> path_segments(std::string_view path);

/// The parameters of a query, each named at most once.
class QueryParameters {
public:
    /// Parses "a=1&b=x" (a parameter without "=" has an empty value). Fails when a name or value does
    /// not decode, a name is not one of `allowed`, or a name is given twice.
    static Result<QueryParameters> parse(std::string_view query, std::span<const std::string_view> allowed);

    /// The value of `name`, when given.
    std::optional<std::string_view> get(std::string_view name) const;

    /// The value of `name` as a plain decimal number from 0 to `max`; `fallback` when not given. Fails
    /// naming the parameter when the value is not such a number.
    Result<std::uint32_t> number(std::string_view name, std::uint32_t fallback, std::uint32_t max) const;

    /// The value of `name` as a flag: "1" for true, "0" for false; false when not given. Fails naming the
    /// parameter on any other value.
    Result<bool> flag(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace quorvel
