// Decoder for the LZ format of compressed DAT entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

/// Restores the bytes of a compressed entry: a u32 declared size, then flag bytes each announcing
/// eight literal or back-reference tokens. Never fails: input shorter than 4 bytes is returned as
/// is, and a damaged or short stream yields the bytes decoded up to the point where it stops. A
/// back-reference met before any output exists ends the decoding.
std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> data);

/// A compressed entry's stream measured against its declared size, for checking rather than reading.
struct LrsStream {
    /// What decompress_lrs gives for the same bytes.
    std::vector<std::uint8_t> bytes;
    /// How many bytes the token stream yields when decoded to its own end, whatever the declared size:
    /// more than the declared size when the stream goes on past it, fewer when it ends early.
    std::uint64_t length = 0;
};

/// Decodes as decompress_lrs does and measures the whole stream; never fails. A stream that the
/// declared size uses up (the usual case) is decoded once; one with tokens left over, twice.
LrsStream decode_lrs_stream(std::span<const std::uint8_t> data);

}  // namespace quorvel
