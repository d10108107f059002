// Tests of the JSON writer: layouts, escaping, the UTF-8 check and shortest numbers.
#include "quorvel/tools/json_writer.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Writes a single value in the default compact layout and requires finish to succeed.
std::string compact(const Value& value) {
    std::string out;
    JsonWriter w(out);
    w.value(value);
    EXPECT_TRUE(w.finish().has_value());
    return out;
}

struct ValueCase {
    Value value;
    std::string text;
};

class JsonValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(JsonValueTest, WritesCompactText) { EXPECT_EQ(compact(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, JsonValueTest,
    testing::Values(ValueCase{nullptr, "null"}, ValueCase{true, "true"}, ValueCase{false, "false"},
                    ValueCase{std::int32_t{-5}, "-5"}, ValueCase{std::uint32_t{4294967295u}, "4294967295"},
                    ValueCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
                    ValueCase{std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
                    // Floats at their own width: 0.1f is not written as the double it widens to.
                    ValueCase{0.1f, "0.1"}, ValueCase{0.1, "0.1"}, ValueCase{static_cast<double>(0.1f), "0.10000000149011612"},
                    ValueCase{1.0, "1.0"}, ValueCase{-0.0, "-0.0"}, ValueCase{1e16, "1e+16"}, ValueCase{1e-6, "1e-06"},
                    ValueCase{0.00001, "0.00001"}, ValueCase{std::nan(""), "null"},
                    ValueCase{std::numeric_limits<float>::infinity(), "null"},
                    ValueCase{"a\"b\\c\n\t\x01\x7f", R"("a\"b\\c\n\t\u0001)" "\x7f\""},
                    ValueCase{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
                    ValueCase{ValueArray{}, "[]"}, ValueCase{ValueObject{}, "{}"},
                    ValueCase{ValueObject{{"id", 1u}, {"list", ValueArray{1, "x", ValueObject{{"k", nullptr}}}}},
                              R"({"id":1,"list":[1,"x",{"k":null}]})"}));

// The indent is two spaces and each key is followed by ": ". Empty containers stay on one line as
// [] and {}.
TEST(JsonWriterTest, IndentedLayoutPutsEachMemberOnItsOwnLine) {
    std::string out;
    JsonWriter w(out, JsonWriter::Layout::Indented);
    w.value(ValueObject{{"a", 1}, {"b", ValueArray{2, 3}}, {"c", ValueArray{}}, {"d", ValueObject{}}});
    ASSERT_TRUE(w.finish().has_value());
    EXPECT_EQ(out, "{\n  \"a\": 1,\n  \"b\": [\n    2,\n    3\n  ],\n  \"c\": [],\n  \"d\": {}\n}");
}

// Streamed calls produce the same text as the equivalent value tree, and an empty optional number
// writes null.
TEST(JsonWriterTest, StreamedCallsEqualTheValueTree) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("x");
    w.number(1.5f);
    w.key("y");
    w.begin_array();
    w.boolean(true);
    w.null();
    w.number(std::optional<double>{});
    w.end_array();
    w.end_object();
    EXPECT_EQ(out, compact(ValueObject{{"x", 1.5f}, {"y", ValueArray{true, nullptr, nullptr}}}));
}

// Each case breaks UTF-8 starting at index 2: a byte that can never occur, an overlong form, a
// surrogate, a code point above U+10FFFF, and a sequence cut short. The error surfaces at finish,
// not at the text call.
TEST(JsonWriterTest, RefusesInvalidUtf8NamingTheFirstBadByte) {
    const std::string cases[] = {"ab\xFF", "ab\xC0\xAF", "ab\xED\xA0\x80", "ab\xF4\x90\x80\x80", "ab\xE2\x82"};
    for (const auto& text : cases) {
        std::string out;
        JsonWriter w(out);
        w.begin_array();
        w.text("fine");
        w.text(text);
        w.text("\xFE");
        const auto finished = w.finish();
        ASSERT_FALSE(finished.has_value()) << text;
        // The index counts within the text passed to `text`, not within the output. The later
        // "\xFE" does not replace the first error.
        EXPECT_EQ(finished.error().messages().front(),
                  fmt::format("invalid UTF-8 byte at index 2: 0x{:02X}", static_cast<unsigned char>(text[2])));
    }
}

}  // namespace
}  // namespace quorvel
