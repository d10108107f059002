// Type labels for QVA listings.
#include "quorvel/tools/type_label.hpp"

#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"

namespace quorvel {

std::string_view type_label(std::uint32_t code) { return label(static_cast<DatFileType>(code)); }

std::string format_type_label(std::uint32_t code) {
    const auto type = dat_file_type_from_code(code);
    // A code that dat_file_type_from_code does not recognise prints as "Unknown" with eight
    // uppercase hex digits, e.g. 0x1F gives "Unknown (0x0000001F)".
    return fmt::format("{} (0x{:08X})", type ? label(*type) : std::string_view("Unknown"), code);
}

}  // namespace quorvel
