// Tests of the list lines: byte for byte what the general formatter makes of the same values.
#include "commands/list/list_line.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quorvel {
namespace {

// Holds one row of values that both line writers receive.
struct Case {
    std::string_view label;
    std::uint32_t id;
    std::uint32_t size;
    std::uint64_t offset;
    std::uint32_t flags;
};

// The rows push every column to its limits: an empty label, all-ones values, labels longer than
// the column, one longer than 64 bytes, and multibyte characters. The sizes sit on each side of
// ten digits, so the left-aligned Size column of width 10 is padded, exactly filled or overrun.
const Case cases[] = {
    {"Texture (DDS/JPG)", 0x06000123, 1500, 0x400, 1},
    {"", 0, 0, 0, 0},
    {"Custom (0xFFFFFF00)", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {"A label that is longer than twenty-eight characters", 7, 123456789, 0x123456789AB, 0xFF},
    {"A label so long that a line copies it whole, not as one fixed-size slot of sixty-four bytes", 8, 1, 2, 3},
    {"Caf\xC3\xA9 \xE4\xB8\xAD", 0x0A00002F, 42, 0x10, 0x05},  // wide and accented characters
    {"exactly twenty-five chars", 1, 9999999999u % 0xFFFFFFFFu, 1, 0},
    {"digits", 0xA, 9, 0xFFFFFFFFFFFFFFFF, 0x10},
    {"digits", 0x10, 10, 0x100000000, 0},
    {"digits", 0x100, 99, 0xF, 0},
    {"digits", 0x1000, 100, 0, 0},
    {"digits", 0x10000, 999999999, 0, 0},
    {"digits", 0x100000, 1000000000, 0, 0},
};

// Writes one line through `write` into a buffer of the bound's size, which it must stay within.
template <class Write>
std::string written(std::size_t bound, Write&& write) {
    // The buffer is prefilled with 0x7F so stray bytes show up in the result. The end pointer must
    // stay within the bound, and the buffer is then cut to what was written.
    std::string buffer(bound, '\x7F');
    const char* end = write(buffer.data());
    EXPECT_LE(end - buffer.data(), static_cast<std::ptrdiff_t>(bound));
    buffer.resize(static_cast<std::size_t>(end - buffer.data()));
    return buffer;
}

TEST(ListLine, DatLineMatchesTheFormat) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The expected text pads with fmt's "{:<25}", which writes a longer label whole.
        // ColumnText therefore has to match fmt's width counting for the wide-character case.
        const ColumnText type(c.label, 25);
        // A DAT line carries a 32-bit offset, so 0x123456789AB is cut to 0x456789AB.
        const auto offset = static_cast<std::uint32_t>(c.offset);
        // The bound's first argument is the namespace label's length, which is 0 here because DAT
        // lines have no label.
        EXPECT_EQ(written(list_line_bound(0, type.size()),
                          [&](char* at) { return write_dat_list_line(at, c.id, type, c.size, offset, c.flags); }),
                  fmt::format("{:08X} - {:<25} - Size: {:<10} - Offset: {:08X} - Flags: {:08X}\n", c.id, c.label, c.size,
                              offset, c.flags));
    }
}

TEST(ListLine, QvaLineMatchesTheFormat) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ColumnText type(c.label, 28);
        const ColumnText label("eor/portal", 0);
        // QVA flags are one byte and are written as two hex digits, so 0xFF stays FF.
        const auto flags = static_cast<std::uint8_t>(c.flags & 0xFF);
        // 10 is the byte length of "eor/portal".
        EXPECT_EQ(written(list_line_bound(10, type.size()),
                          [&](char* at) {
                              // The offset stays at 64 bits, and {:08X} is only a minimum width,
                              // so 0xFFFFFFFFFFFFFFFF prints as sixteen digits.
                              return write_qva_list_line(at, label, c.id, type, c.size, c.offset, flags);
                          }),
                  fmt::format("{}:{:08X} - {:<28} - Size: {:<10} - Offset: {:08X} - Flags: {:02X}\n", "eor/portal", c.id,
                              c.label, c.size, c.offset, flags));
    }
}

}  // namespace
}  // namespace quorvel
