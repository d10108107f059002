// Tests of an entry's JSON: the fast list lines against the JSON writer's text of the same members.
#include "quorvel/tools/entry_json.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

ResourceNamespace ns(std::string_view label) { return ResourceNamespace::create(label).value(); }

std::string written(const SourceEntry& entry) {
    std::string json;
    JsonWriter w(json);
    w.begin_object();
    write_entry_members(w, entry);
    w.end_object();
    EXPECT_TRUE(w.finish());
    return json + '\n';
}

// The line `lines` writes for `entry`.
std::string line(EntryJsonLines& lines, const SourceEntry& entry) {
    char text[EntryJsonLines::max_line];
    return std::string(text, lines.write(text, entry));
}

TEST(EntryJsonTest, ArchiveEntryLine) {
    EntryJsonLines lines;
    EXPECT_EQ(line(lines, {ns("eor/portal"), 0x0A000002, 0x0A, 4294967295u, 17, 0x100000000, 0x05, true}),
              R"j({"id":167772162,"hex":"0A000002","namespace":"eor/portal","type":10,"typeLabel":"Audio (WAV)",)j"
              R"j("size":4294967295,"offset":4294967296,"flags":5,"compressed":true})j"
              "\n");
}

// One formatter for the whole sequence, so that the remembered texts must follow every change of
// namespace and type, back and forth.
TEST(EntryJsonTest, LinesEqualTheWriterAcrossChangesOfNamespaceAndType) {
    const SourceEntry entries[] = {
        {std::nullopt, 0, 0, 0, 0, 0, 0, false},
        {std::nullopt, 0xFFFFFFFF, 0xFFFFFF01, 4294967295u, 4294967295u, 4294967295u, 0xFFFFFFFF, true},
        {ns("eor/cell"), 0x5C3AFFFE, 0xFF, 7, 7, 24, 0, false},
        {ns("eor/cell"), 0x5C3AFFFF, 0xFE, 7, 7, 24, 0, false},
        {ns("q\"uo\\te\n\x01"), 0x06000001, 0xFE, 512, 300, 41496, 1, true},
        {ns("n\xC3\xA4me \xF0\x9F\x98\x80"), 0x06000001, 0x1234, 0, 0, 24, 0, false},
        {ns("eor/cell"), 0x0E000003, 0xFF, 1, 1, 18446744073709551615u, 0xFF, true},
    };
    EntryJsonLines lines;
    for (const auto& entry : entries) EXPECT_EQ(line(lines, entry), written(entry)) << entry.id;
}

}  // namespace
}  // namespace quorvel
