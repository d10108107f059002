// Tests of the LZ decoder for compressed DAT entries.
#include "quorvel/dat/utils/lrs.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/lrs_encoder.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes of the string, without any terminator.
Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
};

TEST(DecompressLrs, EdgeCases) {
    // Streams start with a 4-byte little-endian declared size, then flag bytes read from bit 0x80
    // down, where a set bit means a 2-byte back-reference and a clear bit means one literal byte.
    // Worked case: after AB, distance 3 reads index 0 twice (first beyond the output, then exactly
    // at its start) and then indexes 1 and 2, giving ABAABA. 0xFF 0xF6 is distance 255 + 15 * 256
    // = 4095 with length 6 + 2 = 8, and 0x00 0x10 is distance 256 with length 2.
    const Case cases[] = {
        {"three bytes are returned as they are", {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}},
        {"empty input", {}, {}},
        {"declared size 0", test::ByteBuilder().u32(0).u8(0x00).text("ABC").take(), {}},
        {"size prefix only", test::ByteBuilder().u32(5).take(), {}},
        {"three literals, rest ignored", test::ByteBuilder().u32(3).u8(0x00).text("ABCD").take(), text("ABC")},
        {"distance 2 length 4 repeats a pair",
         test::ByteBuilder().u32(6).u8(0x20).text("AB").u8(0x02).u8(0x02).take(), text("ABABAB")},
        {"distance 1 repeats the last byte", test::ByteBuilder().u32(4).u8(0x40).text("A").u8(0x01).u8(0x01).take(),
         text("AAAA")},
        {"distance 0 ends the stream early",
         test::ByteBuilder().u32(10).u8(0x02).text("ABCDEF").u8(0x00).u8(0x00).text("GH").take(), text("ABCDEF")},
        {"distance beyond the output starts at the first byte",
         test::ByteBuilder().u32(6).u8(0x20).text("AB").u8(0x03).u8(0x02).take(), text("ABAABA")},
        {"distance far beyond the output", test::ByteBuilder().u32(9).u8(0x40).text("A").u8(0xFF).u8(0xF6).take(),
         text("AAAAAAAAA")},
        {"length 17 is cut at the declared size",
         test::ByteBuilder().u32(5).u8(0x40).text("A").u8(0x01).u8(0x0F).take(), text("AAAAA")},
        {"12-bit distance", test::ByteBuilder().u32(3).u8(0x40).text("Z").u8(0x00).u8(0x10).take(), text("ZZZ")},
        {"stream ending in a flag byte", test::ByteBuilder().u32(20).u8(0x00).text("ABCDEFGH").u8(0x00).take(),
         text("ABCDEFGH")},
        {"truncated back-reference", test::ByteBuilder().u32(4).u8(0x40).text("A").u8(0x01).take(), text("A")},
        {"back-reference before any output stops",
         test::ByteBuilder().u32(4).u8(0x80).u8(0x01).u8(0x00).text("AB").take(), {}},
        {"second flag byte continues", test::ByteBuilder().u32(10).u8(0x00).text("ABCDEFGH").u8(0x40).text("I")
                                           .u8(0x01).u8(0x00).take(),
         text("ABCDEFGHII")},
    };
    for (const auto& c : cases) EXPECT_EQ(decompress_lrs(c.input), c.expected) << c.name;
}

TEST(DecompressLrs, UncheckedPathCopiesFromBeforeTheOutputAndFromFarBack) {
    // Declared size and input both leave room for whole flag groups, so the second and third group
    // take the unchecked path: distance 10 from 8 bytes of output (3 copies of the first byte, then
    // bytes 1 to 3), and distance 20, farther than the 17 bytes a token may write.
    const Bytes input = test::ByteBuilder()
                            .u32(200)
                            .u8(0x00).text("ABCDEFGH")
                            .u8(0x80).u8(10).u8(0x04).text("ijklmno")
                            .u8(0x80).u8(20).u8(0x03).text("pqrstuv")
                            .u8(0x00).text("wxyz0123")
                            .take();
    // The stream stops when the input runs out, at 41 bytes, far below the declared 200.
    EXPECT_EQ(decompress_lrs(input), text("ABCDEFGHAAABCDijklmnoBCDEFpqrstuvwxyz0123"));
}

TEST(DecompressLrs, DeclaredSizeBeyondTheStreamDoesNotDriveTheAllocation) {
    // One literal and one 17-byte copy under a declared size of 0xFFFFFFFF.
    const Bytes input = test::ByteBuilder().u32(0xFFFFFFFF).u8(0x40).text("A").u8(0x01).u8(0x0F).take();
    const auto out = decompress_lrs(input);
    EXPECT_EQ(out, Bytes(18, 'A'));
    // The buffer stays within nine times the 8-byte input, so the huge declared size does not set
    // the capacity.
    EXPECT_LE(out.capacity(), 9 * input.size());
}

// A stream with its size prefix replaced.
Bytes with_declared(Bytes data, std::uint32_t declared) {
    // Overwrites the first four bytes with declared, low byte first.
    for (int k = 0; k < 4; ++k) data[k] = static_cast<std::uint8_t>(declared >> (8 * k));
    return data;
}

// Straightforward decoder, token by token, to check the fast paths against.
Bytes reference_decode(const Bytes& data) {
    // Input too short for a size prefix comes back unchanged, as decompress_lrs returns it.
    if (data.size() < 4) return data;
    // data[3] is widened first so that the shift by 24 works on an unsigned 32-bit value.
    const std::uint32_t declared = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24;
    Bytes out;
    std::size_t i = 4;
    // A declared size of 0, or nothing after the prefix, yields no output.
    if (declared == 0 || i == data.size()) return out;
    unsigned flags = 0;
    unsigned mask = 0;
    for (;;) {
        // A new flag byte starts every eight tokens, and its bits are taken from 0x80 down.
        if (mask == 0) {
            flags = data[i++];
            mask = 0x80;
        }
        if (flags & mask) {
            if (data.size() - i < 2) break;
            // 12-bit distance: the first byte plus the second byte's high nibble times 256; the
            // low nibble plus 2 gives a length from 2 to 17.
            const std::size_t distance = data[i] + ((data[i + 1] >> 4) * 256);
            const std::size_t length = (data[i + 1] & 0x0F) + 2;
            if (distance == 0) break;
            i += 2;
            // A back-reference with nothing yet written ends decoding.
            if (out.empty()) break;
            bool full = false;
            for (std::size_t k = 0; k < length && !full; ++k) {
                // Distances beyond the output copy index 0; copying byte by byte lets a short
                // distance repeat bytes written earlier in this same token.
                out.push_back(out[distance > out.size() ? 0 : out.size() - distance]);
                full = out.size() == declared;
            }
            // Both token kinds stop as soon as the declared size is reached, which can cut a copy
            // partway.
            if (full) break;
        } else {
            if (i == data.size()) break;
            out.push_back(data[i++]);
            if (out.size() == declared) break;
        }
        mask >>= 1;
        // Input ending after any token ends decoding, so a trailing flag byte adds nothing.
        if (i == data.size()) break;
    }
    return out;
}

TEST(DecompressLrs, MatchesTokenByTokenDecodingOnRandomStreams) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = rng() % 600;
        Bytes data(4 + length);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        // Mostly small distances so that references land inside the output.
        for (std::size_t k = 4; k < data.size(); ++k)
            if (rng() % 3 == 0) data[k] &= 0x0F;
        // Every fourth round uses a full 32-bit declared size, usually beyond the output; the rest
        // stay below 4000, so the declared size often cuts the stream.
        const std::uint32_t declared = round % 4 == 0 ? static_cast<std::uint32_t>(rng()) : rng() % 4000;
        data = with_declared(std::move(data), declared);
        ASSERT_EQ(decompress_lrs(data), reference_decode(data)) << "round " << round;
        // decode_lrs_stream's length equals the reference output with the declared size raised to
        // 0xFFFFFFFF, so it measures the whole stream whatever the prefix says.
        ASSERT_EQ(decode_lrs_stream(data).length, reference_decode(with_declared(data, 0xFFFFFFFF)).size())
            << "round " << round;
    }
}

TEST(DecodeLrsStream, MeasuresTheWholeStream) {
    const Bytes mixed = test::compress_lrs(text("abcdefgh abcdefgh abcdefgh ijklmnop qrstuvwxyz 0123456789 abcdefgh"));
    Bytes long_input(5000);
    // A 5000-byte input, long enough to need many flag groups.
    for (std::size_t k = 0; k < long_input.size(); ++k) long_input[k] = static_cast<std::uint8_t>(k * k / 7);
    const Bytes long_stream = test::compress_lrs(long_input);
    // length counts every byte the stream decodes to while ignoring the declared size, and bytes
    // still matches decompress_lrs. For example, a declared 5 with one literal and a 17-byte copy
    // gives length 18, an end marker or a trailing flag byte adds nothing, and mixed decodes to
    // its 66 source characters.
    const struct {
        const char* name;
        Bytes input;
        std::uint64_t length;
    } cases[] = {
        {"fewer than four bytes", {0x01, 0x02}, 2},
        {"used up at its declared size", mixed, 66},
        {"declared size lowered", with_declared(mixed, 16), 66},
        {"declared size raised", with_declared(mixed, 67), 66},
        {"declared size 0", test::ByteBuilder().u32(0).u8(0x00).text("ABC").take(), 3},
        {"a literal after the declared size", test::ByteBuilder().u32(3).u8(0x00).text("ABCD").take(), 4},
        {"a copy cut at the declared size", test::ByteBuilder().u32(5).u8(0x40).text("A").u8(0x01).u8(0x0F).take(),
         18},
        {"an end marker after the declared size",
         test::ByteBuilder().u32(3).u8(0x10).text("ABC").u8(0x00).u8(0x00).text("DE").take(), 3},
        {"a flag byte after the declared size", test::ByteBuilder().u32(8).u8(0x00).text("ABCDEFGH").u8(0x00).take(),
         8},
        {"ends early at distance 0", test::ByteBuilder().u32(10).u8(0x02).text("ABCDEF").u8(0x00).u8(0x00).take(), 6},
        {"long stream used up", long_stream, 5000},
        {"long stream, declared size lowered", with_declared(long_stream, 1000), 5000},
    };
    for (const auto& c : cases) {
        const LrsStream stream = decode_lrs_stream(c.input);
        EXPECT_EQ(stream.bytes, decompress_lrs(c.input)) << c.name;
        EXPECT_EQ(stream.length, c.length) << c.name;
    }
}

TEST(DecompressLrs, RoundTripsTheEncoder) {
    std::mt19937 rng(11);
    Bytes random(20000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    Bytes repetitive;
    for (int k = 0; k < 2000; ++k) {
        const auto word = "texture" + std::to_string(k % 37) + ";";
        repetitive.insert(repetitive.end(), word.begin(), word.end());
    }
    Bytes far_repeat(10000);  // the second half repeats the first at a distance above 4095
    for (std::size_t k = 0; k < far_repeat.size(); ++k) far_repeat[k] = random[k % 5000];
    // Covers empty and one-byte input, a periodic text, 100000 zeros, random bytes, the repetitive
    // words and the far repeat.
    const Bytes inputs[] = {{}, {0x42}, text("abababababababababab"), Bytes(100000, 0), random, repetitive, far_repeat};
    for (const auto& input : inputs) {
        const auto packed = test::compress_lrs(input);
        EXPECT_EQ(decompress_lrs(packed), input) << "size " << input.size();
    }
    // The repetitive text must also shrink below a third of its size, so the encoder must emit
    // back-references.
    EXPECT_LT(test::compress_lrs(repetitive).size(), repetitive.size() / 3);
}

TEST(DecompressLrs, RoundTripsEveryShortPeriod) {
    // Back-references shorter than their length repeat a pattern; each period takes its own path.
    for (std::size_t period = 1; period <= 20; ++period) {
        Bytes input(700);
        // Byte k is (k mod period) * 31 + 1, so the sequence repeats exactly every period bytes.
        for (std::size_t k = 0; k < input.size(); ++k) input[k] = static_cast<std::uint8_t>(k % period * 31 + 1);
        const auto packed = test::compress_lrs(input);
        EXPECT_EQ(decompress_lrs(packed), input) << "period " << period;
        // The reference decoder must agree too, so both decoders handle each period.
        EXPECT_EQ(reference_decode(packed), input) << "period " << period;
    }
}

}  // namespace
}  // namespace quorvel
