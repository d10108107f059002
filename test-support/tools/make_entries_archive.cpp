// make-entries-archive: writes a QVA archive of many small entries, fast, for tests that need a
// listing of a million entries.
//
//   make-entries-archive PATH COUNT    COUNT entries in eor/portal, uncompressed, a few types in turn
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "quorvel/dat/archive/qva_stream_writer.hpp"

namespace {

int fail(std::string_view what) {
    fmt::print(stderr, "make-entries-archive: {}\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make-entries-archive PATH COUNT");
    std::uint32_t count = 0;
    const std::string_view text = argv[2];
    if (auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count); ec != std::errc{} || end != text.data() + text.size())
        return fail(fmt::format("not a count: {}", text));

    auto writer = quorvel::QvaStreamWriter::create(argv[1], false);
    if (!writer) return fail(writer.error().message());
    // Entry i has type types[i % 4] (its id's top byte, as in a portal file) and the next free id of
    // that type; its bytes name it.
    static constexpr std::array<std::uint32_t, 4> types = {0x01, 0x04, 0x08, 0x0D};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t type = types[i % types.size()];
        const std::uint32_t id = type << 24 | (i / static_cast<std::uint32_t>(types.size()));
        const auto payload = fmt::format("entry {:08X}\n", id);
        const auto bytes = std::as_bytes(std::span(payload));
        const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (auto added = writer->write_entry("eor/portal", id, type, data, false); !added) return fail(added.error().message());
    }
    if (auto done = std::move(*writer).finish(); !done) return fail(done.error().message());
    return 0;
}
