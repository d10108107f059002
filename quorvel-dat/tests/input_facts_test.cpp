// Tests of an input's facts and their structured form, for a DAT file and for an archive whose
// index counts and fails.
#include "quorvel/dat/input_facts.hpp"

#include <gtest/gtest.h>

#include "quorvel/test_support/byte_builder.hpp"
#include "quorvel/test_support/dat_writer.hpp"
#include "quorvel/test_support/qva_records.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class InputFactsTest : public testing::Test {
protected:
    // Two entries of eor/cell and one of eor/portal, each a 4-byte raw payload.
    Bytes archive() {
        // The header's arguments give 3 files, an index offset of 24 + 12 + 84 = 120 and 84
        // metadata bytes, the values the facts tests below read back.
        test::ByteBuilder b;
        test::qva_header(b, 3, 24 + 12 + 84, 84);
        // Twelve filler bytes, one 4-byte payload for each of the three entries, counted as the 12
        // in the index offset.
        b.bytes(Bytes(12, 'x'));
        b.u32(2);  // namespace record count
        // Each record's last argument is the entry count the facts report for it, 2 here and 1
        // below, which together cover the three entries that follow.
        test::qva_namespace_record(b, "eor/cell", 0, 2);
        test::qva_namespace_record(b, "eor/portal", 2, 1);
        test::qva_entry(b, {"eor/cell", 1, 6, 24, 4, 4, 0});
        test::qva_entry(b, {"eor/cell", 2, 6, 28, 4, 4, 0});
        test::qva_entry(b, {"eor/portal", 1, 6, 32, 4, 4, 0});
        return b.take();
    }

    // Writes the image under the same name a.qva and opens it; EXPECT_TRUE is used because the
    // ASSERT macros cannot be used in a function that returns a Source.
    Source open_qva(const Bytes& image) {
        dir_.write_file("a.qva", image);
        auto opened = Source::open_qva(dir_ / "a.qva");
        EXPECT_TRUE(opened) << opened.error().message();
        return std::move(*opened);
    }

    // Temporary directory owned by the fixture, holding the files each test writes.
    test::TempDir dir_;
};

TEST_F(InputFactsTest, ADatFileShowsItsHeader) {
    test::DatWriter w({.header = test::cell_header()});
    w.add(0x5C3AFFFF, Bytes(10, 1));
    // finish() is called on a moved writer; the single added entry is the fileCount of 1 checked
    // below.
    ASSERT_TRUE(std::move(w).finish().write(dir_ / "cell.dat"));
    const auto source = Source::open_dat(dir_ / "cell.dat");
    ASSERT_TRUE(source);

    const InputFacts facts = input_facts(*source);
    EXPECT_EQ(facts.kind, "DAT");
    // DatFacts holds magic, block size, dataset and namespace in that order, the same values
    // to_value lists after kind and fileCount.
    EXPECT_EQ(std::get<DatFacts>(facts.format), (DatFacts{0x5442, 256, 2, "eor/cell"}));
    EXPECT_EQ(to_value(facts), Value(ValueObject{{"kind", "DAT"},
                                                 {"fileCount", 1u},
                                                 {"magic", 0x5442u},
                                                 {"blockSize", 256u},
                                                 {"dataset", 2u},
                                                 {"namespace", "eor/cell"}}));
}

TEST_F(InputFactsTest, AnArchiveCountsTheNamespacesItsRecordsState) {
    const Source source = open_qva(archive());
    const InputFacts facts = input_facts(source);
    // kind_label gives the same text that to_value puts under kind.
    EXPECT_EQ(kind_label(source.kind()), "QVA");
    // Builds one element of the namespaces array, which lists the records in the order the archive
    // states them.
    const auto namespace_count = [](std::string_view label, std::uint64_t count) {
        return Value(ValueObject{{"namespace", label}, {"entryCount", count}});
    };
    EXPECT_EQ(to_value(facts),
              Value(ValueObject{{"kind", "QVA"},
                                {"fileCount", 3u},
                                {"version", 2u},
                                {"indexOffset", 120u},
                                {"metadataSize", 84u},
                                {"namespaces", ValueArray{namespace_count("eor/cell", 2), namespace_count("eor/portal", 1)}}}));
}

TEST_F(InputFactsTest, ARecordStatingNoNamespaceFailsTheCountAlone) {
    Bytes image = archive();
    image[120 + 60] = 0;  // the second record's label now starts with a zero byte
    const InputFacts facts = input_facts(open_qva(image));
    const auto& qva = std::get<QvaFacts>(facts.format);
    EXPECT_EQ(qva.index_offset, 120u);
    // The namespace count is a result of its own, so its failure leaves the header facts, such as
    // the index offset, readable.
    ASSERT_FALSE(qva.namespaces);
    EXPECT_EQ(qva.namespaces.error().kind(), DatErrorKind::InvalidNamespace);
    // to_value cannot render a failed count, so the whole value fails and carries the count's
    // error message unchanged.
    const auto value = to_value(facts);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message(), qva.namespaces.error().message());
}

}  // namespace
}  // namespace quorvel
