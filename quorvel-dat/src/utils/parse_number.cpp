// Digits of one radix, with an optional "+", into an unsigned 32-bit number.
#include "quorvel/dat/utils/parse_number.hpp"

#include <cstdint>

namespace quorvel {

// The return after the switch covers a value that matches none of the enumerators.
std::string_view int_error_message(IntErrorKind kind) {
    switch (kind) {
        case IntErrorKind::Empty: return "cannot parse integer from empty string";
        case IntErrorKind::InvalidDigit: return "invalid digit found in string";
        case IntErrorKind::PosOverflow: return "number too large to fit in target type";
    }
    return "invalid number";
}

namespace {

// Letters of either case count from 10 to 35, and a value not below `radix` gives -1: with radix
// 16, 'f' gives 15 and 'g' gives -1.
int digit_value(char c, unsigned radix) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
    return v >= 0 && static_cast<unsigned>(v) < radix ? v : -1;
}

}  // namespace

// Only a leading '+' is allowed. '-', spaces and a "0x" prefix all fail as InvalidDigit.
std::expected<std::uint32_t, IntErrorKind> parse_u32(std::string_view text, unsigned radix) {
    if (text.empty()) return std::unexpected(IntErrorKind::Empty);
    if (text.front() == '+') {
        text.remove_prefix(1);
        // A sign with nothing after it is a bad digit, not an empty number.
        if (text.empty()) return std::unexpected(IntErrorKind::InvalidDigit);
    }
    // With radix 36 or less, a value of at most UINT32_MAX times the radix, plus one digit, still
    // fits in 64 bits. That lets the check after each digit catch overflow: "4294967296" in radix
    // 10 fails on its last digit.
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = digit_value(c, radix);
        if (digit < 0) return std::unexpected(IntErrorKind::InvalidDigit);
        value = value * radix + static_cast<unsigned>(digit);
        if (value > UINT32_MAX) return std::unexpected(IntErrorKind::PosOverflow);
    }
    return static_cast<std::uint32_t>(value);
}

// Expects bare hex digits such as "1F" without "0x". A failure carries the text of
// int_error_message.
Result<std::uint32_t> parse_hex_u32(std::string_view text) {
    auto parsed = parse_u32(text, 16);
    if (!parsed) return std::unexpected(Error(std::string(int_error_message(parsed.error()))));
    return *parsed;
}

}  // namespace quorvel
