// The four-digit hexadecimal table, made once at compile time.
#include "commands/list/digits.hpp"

namespace quorvel::digits {

namespace {

// Plain arrays and one statement per digit keep the compile-time evaluation within the step limits
// compilers apply by default.
struct HexQuads {
    char digits[4 << 16];
};
constexpr HexQuads hex_quads_table = [] {
    HexQuads quads{};
    for (std::size_t high = 0; high < 256; ++high) {
        for (std::size_t low = 0; low < 256; ++low) {
            char* at = quads.digits + 4 * (high << 8 | low);
            at[0] = hex_digits[high >> 4];
            at[1] = hex_digits[high & 0xF];
            at[2] = hex_digits[low >> 4];
            at[3] = hex_digits[low & 0xF];
        }
    }
    return quads;
}();

}  // namespace

const char* const hex_quads = hex_quads_table.digits;

}  // namespace quorvel::digits
