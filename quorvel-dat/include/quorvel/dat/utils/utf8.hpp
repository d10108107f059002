// The one UTF-8 step: the sequence at the start of some bytes, decoded and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel {

struct Utf8Step {
    char32_t code_point = 0;  // the character when `valid`, else 0
    std::size_t length = 0;   // the whole sequence, or its maximal ill-formed start (at least 1 byte)
    bool valid = false;
    bool incomplete = false;  // ill-formed only because the bytes end inside the sequence
};

/// Decodes the UTF-8 sequence at the start of a non-empty `text`, rejecting overlong forms,
/// surrogates and code points above U+10FFFF. An ill-formed sequence has the length of its maximal
/// subpart, so stepping on from there treats the byte that broke it as a possible start.
constexpr Utf8Step utf8_step(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1, true, false};
    std::size_t length = 0;
    char32_t code_point = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong forms
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong forms
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return {0, 1, false, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size()) return {0, k, false, true};
        const auto byte = static_cast<std::uint8_t>(text[k]);
        if (byte < lo || byte > hi) return {0, k, false, false};
        code_point = (code_point << 6) | (byte & 0x3F);
        lo = 0x80, hi = 0xBF;
    }
    return {code_point, length, true, false};
}

inline Utf8Step utf8_step(std::span<const std::uint8_t> bytes) {
    return utf8_step(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// Whether all of `text` is well-formed UTF-8.
constexpr bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = utf8_step(text.substr(pos));
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

}  // namespace quorvel
