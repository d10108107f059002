// Text decoders for record strings: BOM sniffing, UTF-8, UTF-16 and windows-1252 to UTF-8.
#include "quorvel/dat/utils/text.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "quorvel/dat/utils/utf8.hpp"

namespace quorvel {
namespace {

// Emitted for an unpaired UTF-16 surrogate and for a trailing odd byte.
constexpr char32_t replacement = 0xFFFD;

// Picks 1 to 4 bytes by range. U+20AC, for example, gives 0xE2 0x82 0xAC. Values above 0x10FFFF
// are not checked, and the callers here pass none.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        const char b[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 2);
    } else if (cp < 0x10000) {
        const char b[] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 4);
    }
}

/// Length of the leading run of ASCII bytes, eight at a time where possible.
std::size_t ascii_prefix(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // The mask tests the top bit of all eight bytes at once. memcpy reads the word without
        // requiring alignment, and the byte loop after it pins down where the run ends.
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// windows-1252 bytes 0x80-0x9F; the five unassigned bytes keep their C1 control code points.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII runs are copied as they are. Bytes 0x80-0x9F go through the table, and 0xA0-0xFF equal
// their own code points. So 0x80 becomes U+20AC and 0xE9 becomes U+00E9 (0xC3 0xA9).
void decode_windows_1252(std::span<const std::uint8_t> in, std::string& out) {
    const std::uint8_t* p = in.data();
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = ascii_prefix(p + i, n - i);
        out.append(reinterpret_cast<const char*>(p + i), run);
        i += run;
        // Converts a whole run of high bytes before the outer loop looks for ASCII again.
        for (; i < n && p[i] >= 0x80; ++i) {
            const std::uint8_t b = p[i];
            append_utf8(out, b < 0xA0 ? cp1252_high[b - 0x80] : char32_t{b});
        }
    }
}

// The Encoding Standard's UTF-8 decoder: one U+FFFD per maximal subpart of an ill-formed
// sequence, and the byte that broke a sequence is looked at again as a possible start.
void decode_utf8(std::span<const std::uint8_t> in, std::string& out) {
    static constexpr char fffd[] = "\xEF\xBF\xBD";
    const std::uint8_t* p = in.data();
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = ascii_prefix(p + i, n - i);
        out.append(reinterpret_cast<const char*>(p + i), run);
        i += run;
        // Stops here once the input ends in ASCII, so utf8_step is never given an empty span.
        if (i >= n) break;

        const auto step = utf8_step(in.subspan(i));
        if (step.valid) out.append(reinterpret_cast<const char*>(p + i), step.length);
        else out.append(fffd, 3);
        i += step.length;
    }
}

// Reads byte pairs in the given order and holds a lead surrogate until the next unit arrives.
// 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
void decode_utf16(std::span<const std::uint8_t> in, bool big_endian, std::string& out) {
    const std::size_t units = in.size() / 2;
    // 0 can mean "none" because a real lead surrogate is at least 0xD800.
    char16_t pending_lead = 0;
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint8_t a = in[2 * k];
        const std::uint8_t b = in[2 * k + 1];
        const char16_t unit = big_endian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
        const bool is_lead = unit >= 0xD800 && unit <= 0xDBFF;
        const bool is_trail = unit >= 0xDC00 && unit <= 0xDFFF;
        if (pending_lead != 0) {
            if (is_trail) {
                append_utf8(out, 0x10000 + ((char32_t{pending_lead} - 0xD800) << 10) + (char32_t{unit} - 0xDC00));
                pending_lead = 0;
                continue;
            }
            // After the U+FFFD for the unpaired lead, the current unit falls through and is
            // decoded on its own.
            append_utf8(out, replacement);
            pending_lead = 0;
        }
        if (is_lead) {
            pending_lead = unit;
        } else if (is_trail) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    // A dangling lead surrogate and an odd last byte together end in a single U+FFFD.
    if (pending_lead != 0 || in.size() % 2 != 0) append_utf8(out, replacement);
}

}  // namespace

// A BOM chooses the decoder and is dropped. Without one the bytes are read as windows-1252, so
// BOM-less UTF-8 0xC3 0xA9 comes out as "Ã©". Each reserve is only a size hint.
std::string decode_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    const std::size_t n = bytes.size();
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        out.reserve(n - 3);
        decode_utf8(bytes.subspan(3), out);
    } else if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        out.reserve(n - 2);
        decode_utf16(bytes.subspan(2), false, out);
    } else if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        out.reserve(n - 2);
        decode_utf16(bytes.subspan(2), true, out);
    } else {
        out.reserve(n);
        decode_windows_1252(bytes, out);
    }
    return out;
}

// Decodes as UTF-8 with no BOM check, replacing ill-formed sequences with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    decode_utf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
    return out;
}

// Reads a count of `width` bytes with the cursor's u8/u16/u32, then decodes that many bytes with
// decode_text. A failed count read leaves the rest of the input to the caller's error.
RecordResult<std::string> read_pstring(ByteCursor& cursor, int width) {
    if (width != 1 && width != 2 && width != 4)
        return std::unexpected(RecordError::assertion(cursor.position(), "Unsupported PString length size"));

    std::uint32_t count = 0;
    if (width == 1) {
        auto c = cursor.u8();
        if (!c) return std::unexpected(std::move(c.error()));
        count = *c;
    } else if (width == 2) {
        auto c = cursor.u16();
        if (!c) return std::unexpected(std::move(c.error()));
        count = *c;
    } else {
        auto c = cursor.u32();
        if (!c) return std::unexpected(std::move(c.error()));
        count = *c;
    }
    // A zero count returns at once without asking the cursor for an empty payload.
    if (count == 0) return std::string();

    auto payload = cursor.take(count);
    if (!payload) {
        // A short payload is consumed up to the end, as a buffered exact read would leave it.
        cursor.seek(cursor.size());
        return std::unexpected(std::move(payload.error()));
    }
    return decode_text(*payload);
}

// Reads a u16 byte count and the payload, swaps the two nibbles of every byte, then decodes the
// result with decode_text.
RecordResult<std::string> read_obfuscated_string(ByteCursor& cursor) {
    auto length = cursor.u16();
    if (!length) return std::unexpected(std::move(length.error()));

    auto payload = cursor.take(*length);
    if (!payload) {
        cursor.seek(cursor.size());
        return std::unexpected(std::move(payload.error()));
    }
    std::vector<std::uint8_t> restored(payload->begin(), payload->end());
    // Swaps the high and low nibbles, so 0x4A becomes 0xA4. Swapping again gives the original
    // byte.
    for (auto& b : restored) b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
    return decode_text(restored);
}

}  // namespace quorvel
