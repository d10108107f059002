// Tests of request-target decoding: percent-escapes, path segments and query parameters.
#include "commands/serve/query.hpp"

#include <array>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Only the first message of an error is compared, so each expected text below is the leading
// message the decoder or parser reports.
std::string error_of(const Error& error) { return error.messages().front(); }

// A '+' turns into a space only when plus_is_space is set. Escapes are two hex digits in either
// case, and decoded bytes such as the three from "%e2%82%ac" are passed through as raw bytes. A
// cut-short escape like "ab%4" or a lone "%" is refused, and so is any escape that yields a NUL
// byte.
TEST(QueryTest, PercentDecoding) {
    const struct {
        std::string_view text;
        bool plus_is_space;
        std::string decoded;  // empty with an error
        std::string error;
    } cases[] = {
        {"eor%2Fportal", true, "eor/portal", ""},
        {"a+b%20c", true, "a b c", ""},
        {"a+b", false, "a+b", ""},
        {"%e2%82%ac", true, "\xe2\x82\xac", ""},
        {"%zz", true, "", R"(Invalid percent-escape in "%zz")"},
        {"ab%4", true, "", R"(Invalid percent-escape in "ab%4")"},
        {"%", true, "", R"(Invalid percent-escape in "%")"},
        {"a%00", true, "", R"(A NUL byte in "a%00")"},
    };
    for (const auto& c : cases) {
        const auto decoded = percent_decode(c.text, c.plus_is_space);
        // An empty expected error selects the success branch, so no case here can expect an error
        // with empty text.
        if (c.error.empty()) EXPECT_EQ(decoded, c.decoded) << c.text;
        else EXPECT_EQ(error_of(decoded.error()), c.error) << c.text;
    }
}

// The target must start with '/', and "/" gives no segments. Because each segment is decoded after
// splitting, "%2F" cannot add a separator and "%2E%2E" is caught like "..". Empty segments,
// whether doubled or trailing, are refused.
TEST(QueryTest, PathSegmentsRefuseWhatCouldLeaveTheirPlace) {
    EXPECT_EQ(path_segments("/"), std::vector<std::string>{});
    EXPECT_EQ(path_segments("/api/inputs/0"), (std::vector<std::string>{"api", "inputs", "0"}));
    EXPECT_EQ(path_segments("/page/a%20b.js"), (std::vector<std::string>{"page", "a b.js"}));
    for (const std::string_view bad : {"api", "/api//inputs", "/page/..", "/page/.", "/page/%2E%2E", "/page/a%2Fb", "/a/"})
        EXPECT_FALSE(path_segments(bad).has_value()) << bad;
}

TEST(QueryTest, ParametersAreKnownOnceAndBounded) {
    constexpr std::array<std::string_view, 3> allowed{"offset", "limit", "gray16"};
    // The empty piece between "&&" is skipped, and the bare "gray16" is stored with an empty
    // value.
    const auto query = QueryParameters::parse("offset=5&&limit=7&gray16", allowed);
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->number("offset", 0, 10), 5u);
    EXPECT_EQ(query->number("limit", 0, 10), 7u);
    // An absent parameter yields the given default, here 3.
    EXPECT_EQ(query->number("missing", 3, 10), 3u);
    EXPECT_EQ(error_of(query->flag("gray16").error()), R"(Invalid gray16 "": expected 0 or 1)");
    // Only the first '?' splits the target, so a later '?' stays in the query.
    EXPECT_EQ(split_target("/a?b=1?c"), (std::pair<std::string_view, std::string_view>{"/a", "b=1?c"}));

    const struct {
        std::string_view query;
        std::string error;
    } refused[] = {
        {"sort=id", R"(Unknown parameter "sort")"},
        {"limit=1&limit=1", R"(Parameter "limit" given twice)"},
        {"offset=%G0", R"(Invalid percent-escape in "%G0")"},
    };
    for (const auto& c : refused) EXPECT_EQ(error_of(QueryParameters::parse(c.query, allowed).error()), c.error) << c.query;

    const struct {
        std::string_view query;
        std::string error;
    } numbers[] = {
        {"offset=-1", R"(Invalid offset "-1": invalid digit found in string)"},
        {"offset=11", R"(Invalid offset "11": more than 10)"},
        {"offset=4294967296", R"(Invalid offset "4294967296": number too large to fit in target type)"},
        {"offset=", R"(Invalid offset "": cannot parse integer from empty string)"},
    };
    // These queries parse without error, and number() reports the problem: the integer parse
    // rejects the sign, the empty text and 4294967296 before the bound check runs, while 11 fails
    // only the upper bound of 10.
    for (const auto& c : numbers)
        EXPECT_EQ(error_of(QueryParameters::parse(c.query, allowed)->number("offset", 0, 10).error()), c.error) << c.query;
}

}  // namespace
}  // namespace quorvel
