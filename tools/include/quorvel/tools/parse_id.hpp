// Turning ids typed by the user into 32-bit numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorvel/dat/utils/parse_number.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// A file id or weenie class id as typed: Unicode white space around it is ignored; "0x" or "0X"
/// selects hexadecimal; otherwise decimal, and when that fails hexadecimal, whose error is the one
/// reported. Fails with one of the three messages of `int_error_message`.
Result<std::uint32_t> parse_id_auto(std::string_view text);

}  // namespace quorvel
