// The lines of "list", written without a general formatter: a listing has one per entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvel {

/// Copies `text` to `at` and returns its end.
inline char* put_text(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

/// The text of one column of a listing, stored so that a line takes it with one fixed-size copy: a
/// listing makes one per type or namespace and copies it into many lines.
class ColumnText {
public:
    /// How many bytes a copy writes at least, whatever the text's length.
    static constexpr std::size_t slot = 64;

    /// `text` followed by spaces up to `width` display columns, exactly as "{:<width}" formats it.
    /// Cannot fail.
    ColumnText(std::string_view text, std::size_t width);

    std::string_view text() const { return {bytes_.data(), size_}; }
    std::size_t size() const { return size_; }

    /// Writes the text at `at`, and spaces after it up to `slot` bytes; returns the text's end.
    char* put(char* at) const {
        if (size_ <= slot) std::memcpy(at, bytes_.data(), slot);
        else std::memcpy(at, bytes_.data(), size_);
        return at + size_;
    }

private:
    /// The text, then spaces up to at least `slot` bytes.
    std::string bytes_;
    std::size_t size_;
};

/// The most bytes a line writer below writes, for column texts of these lengths.
constexpr std::size_t list_line_bound(std::size_t namespace_label, std::size_t type) {
    // Each column text copied as at least a slot; id, offset and flags in at most 16 digits each, the
    // size's column written as 16 bytes, the separators in fewer than 64.
    return std::max(namespace_label, ColumnText::slot) + std::max(type, ColumnText::slot) + 4 * 16 + 64;
}

/// Writes the line of a DAT entry at `at` and returns its end: exactly what
/// "{:08X} - {:<25} - Size: {:<10} - Offset: {:08X} - Flags: {:08X}\n" makes of it when `type` is
/// ColumnText(type label, 25). Writes within list_line_bound(0, type.size()) bytes. Cannot fail.
char* write_dat_list_line(char* at, std::uint32_t id, const ColumnText& type, std::uint32_t size,
                          std::uint32_t offset, std::uint32_t flags);

/// Writes the line of a QVA entry at `at` and returns its end: exactly what
/// "{}:{:08X} - {:<28} - Size: {:<10} - Offset: {:08X} - Flags: {:02X}\n" makes of it when
/// `namespace_label` is ColumnText(label, 0) and `type` ColumnText(type label, 28). Writes within
/// list_line_bound(namespace_label.size(), type.size()) bytes. Cannot fail.
char* write_qva_list_line(char* at, const ColumnText& namespace_label, std::uint32_t id, const ColumnText& type,
                          std::uint32_t size, std::uint64_t offset, std::uint32_t flags);

}  // namespace quorvel
