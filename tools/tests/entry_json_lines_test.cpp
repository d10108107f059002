// Tests of the fast list lines: byte for byte the JSON writer's text of the same entry's members.
#include "commands/list/entry_json_lines.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quorvel/tools/entry_json.hpp"

namespace quorvel {
namespace {

ResourceNamespace ns(std::string_view label) { return ResourceNamespace::create(label).value(); }

// The general writer's line: write_entry_members in braces, then a line feed.
std::string written(const SourceEntry& entry) {
    std::string json;
    JsonWriter w(json);
    w.begin_object();
    write_entry_members(w, entry);
    w.end_object();
    EXPECT_TRUE(w.finish());
    return json + '\n';
}

// The line `lines` writes for `entry`, within its bound.
std::string line(EntryJsonLines& lines, const SourceEntry& entry) {
    std::string text(EntryJsonLines::max_line, '\x7F');
    const char* end = lines.write(text.data(), entry);
    EXPECT_LE(end - text.data(), static_cast<std::ptrdiff_t>(EntryJsonLines::max_line));
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

constexpr std::uint32_t max32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// DAT entries (no namespace; the compressed flag is not written) and archive entries, at the
// extremes of every number and of the namespace's escapes, with known and unknown type codes. One
// formatter writes them all, in this order, so that the remembered texts must follow every change
// of namespace and type, back and forth.
const SourceEntry entries[] = {
    {std::nullopt, 0, 0, 0, 0, 0, 0, false},
    {std::nullopt, 0x06000123, 0x06, 1500, 1500, 0x400, 0x00020001, true},
    {std::nullopt, max32, 0xFFFFFF01, max32, max32, max32, max32, true},
    {std::nullopt, 0x5C3AFFFF, 0xFE, 7, 7, 9, 0, false},
    {ns("eor/cell"), 0x5C3AFFFE, 0xFF, 7, 7, 24, 0, false},
    {ns("eor/cell"), 0x5C3AFFFF, 0xFE, 7, 7, 24, 0, false},
    {ns("eor/portal"), 0x0A000002, 0x0A, max32, 17, 0x100000000, 0x05, true},
    {ns("q\"uo\\te\n\x01"), 0x06000001, 0xFE, 512, 300, 41496, 1, true},
    {ns("n\xC3\xA4me \xF0\x9F\x98\x80"), 0x06000001, 0x1234, 0, 0, 24, 0, false},
    {ns("\x01\x02\x03\x04\x05\x06\x07\x08\x0B\x0C\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D"
        "\x1E\x1F\x01\x01\x02\x03"),
     max32, max32, max32, max32, max64, max32, true},
    {std::nullopt, 0x0E000003, 0x0E, 1, 1, 18, 0xFF, false},
    {ns("eor/cell"), 0x0E000003, 0xFF, 1, 1, max64, 0xFF, true},
};

TEST(EntryJsonLinesTest, ArchiveEntryLine) {
    EntryJsonLines lines;
    EXPECT_EQ(line(lines, entries[6]),
              R"j({"id":167772162,"hex":"0A000002","namespace":"eor/portal","type":10,"typeLabel":"Audio (WAV)",)j"
              R"j("size":4294967295,"offset":4294967296,"flags":5,"compressed":true})j"
              "\n");
}

TEST(EntryJsonLinesTest, LinesEqualTheWriterAcrossChangesOfNamespaceAndType) {
    EntryJsonLines lines;
    for (const auto& entry : entries) EXPECT_EQ(line(lines, entry), written(entry)) << entry.id;
}

}  // namespace
}  // namespace quorvel
