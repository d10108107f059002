// The lines of "list", written without a general formatter: a listing has one per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

/// `text` followed by spaces up to `width` display columns, exactly as "{:<width}" formats it. A
/// listing pads each type label once, not once per line. Cannot fail.
std::string pad_label(std::string_view text, std::size_t width);

/// The most bytes a line writer below writes, for labels of these lengths.
constexpr std::size_t list_line_bound(std::size_t namespace_label, std::size_t padded_type) {
    // Id, offset and flags in at most 16 digits each, the size's column written as 16 bytes, the
    // separators in fewer than 64.
    return namespace_label + padded_type + 4 * 16 + 64;
}

/// Writes the line of a DAT entry at `at` and returns its end: exactly what
/// "{:08X} - {:<25} - Size: {:<10} - Offset: {:08X} - Flags: {:08X}\n" makes of it when
/// `padded_type` is pad_label(type label, 25). Writes within list_line_bound(0, padded_type.size())
/// bytes. Cannot fail.
char* write_dat_list_line(char* at, std::uint32_t id, std::string_view padded_type, std::uint32_t size,
                          std::uint32_t offset, std::uint32_t flags);

/// Writes the line of a QVA entry at `at` and returns its end: exactly what
/// "{}:{:08X} - {:<28} - Size: {:<10} - Offset: {:08X} - Flags: {:02X}\n" makes of it when
/// `padded_type` is pad_label(type label, 28). Writes within
/// list_line_bound(namespace_label.size(), padded_type.size()) bytes. Cannot fail.
char* write_qva_list_line(char* at, std::string_view namespace_label, std::uint32_t id, std::string_view padded_type,
                          std::uint32_t size, std::uint64_t offset, std::uint32_t flags);

}  // namespace quorvel
