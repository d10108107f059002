// The texts that name a stored type id: the label alone, and the label together with the number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

/// The label alone, "Unknown" for an unknown code: the form every JSON output gives beside the number.
std::string_view type_label(std::uint32_t code);

/// "{label} (0x{code:08X})" for a known type code, else "Unknown (0x{code:08X})".
std::string format_type_label(std::uint32_t code);

}  // namespace quorvel
